#include "gui/history/history_chart.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace morvane {

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor HistoryChart::panel_colour() {
    return QColor(0x0b, 0x12, 0x20); // the log pane's background
}

QColor HistoryChart::text_colour() {
    return QColor(0xd1, 0xd5, 0xdb);
}

QColor HistoryChart::dim_colour() {
    return QColor(0x94, 0xa3, 0xb8);
}

QColor HistoryChart::grid_colour() {
    return QColor(0x1f, 0x29, 0x37);
}

bool HistoryChart::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = tip_at(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

void HistoryChart::paint_panel(QPainter& p, const QString& empty_text) {
    p.fillRect(rect(), panel_colour());
    if (!empty_text.isEmpty()) {
        p.setPen(dim_colour());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, empty_text);
    }
}

double nice_step(double least) {
    if (!(least > 0.0) || !std::isfinite(least))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= least)
            return m * power;
    }
    return 10.0 * power;
}

} // namespace morvane
