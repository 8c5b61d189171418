#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace morvane {

// The history pictures' common ground: a dark panel painted with plain QPainter, and a tooltip
// for whatever lies under the pointer, found by the picture itself (no widget per item), so
// that a picture of thousands of items stays one widget. Each picture takes its data as a
// plain struct through its own set_data().
class HistoryChart : public QWidget {
    Q_OBJECT
public:
    explicit HistoryChart(QWidget* parent = nullptr);

    // The tooltip text for what lies at `pos`; empty for nothing.
    virtual QString tip_at(const QPoint& pos) const = 0;

    static QColor panel_colour();
    static QColor text_colour();
    static QColor dim_colour();
    static QColor grid_colour();

protected:
    bool event(QEvent* e) override;
    // Fills the panel and, for a picture with nothing to show, says so in its middle.
    void paint_panel(QPainter& p, const QString& empty_text = QString());
};

// A "nice" step for an axis: 1, 2 or 5 times a power of ten, the smallest at least `least`.
double nice_step(double least);

} // namespace morvane
