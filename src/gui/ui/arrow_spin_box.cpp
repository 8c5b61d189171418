/*
 * Hides the spin box's own buttons and paints a 26 px button area with two chevrons over the right
 * edge after the base paint. A press in that area steps the value by one: up in its top half, down
 * in its bottom half.
 */
#include "gui/ui/arrow_spin_box.h"

#include "gui/ui/button_paint.h"

#include <QMouseEvent>
#include <QPainter>

namespace morvane {

ArrowSpinBox::ArrowSpinBox(QWidget* parent) : QSpinBox(parent) {
    // Without this the style's buttons would sit under the painted ones.
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setMinimumHeight(32);
}

QRect ArrowSpinBox::button_area() const {
    const QRect r = rect();
    // With a 32 px tall widget this is a box 24 px wide and 30 px tall that starts 26 px from the
    // right edge and 1 px below the top.
    return QRect(r.right() - BUTTON_AREA_WIDTH + 1, r.top() + 1, BUTTON_AREA_WIDTH - 2,
                 r.height() - 2);
}

std::pair<QPolygonF, QPolygonF> ArrowSpinBox::chevrons(const QRect& b) {
    const int half = b.height() / 2;
    const QRect upper(b.left(), b.top(), b.width(), half);
    const QRect lower(b.left(), b.top() + half, b.width(), b.height() - half);
    const double s = 4.8;
    const QPointF uc = QRectF(upper).center();
    const double ux = uc.x();
    // The upper chevron is pushed 1 px down; for a 30 px area its centre is 8.5 px below the top,
    // its apex about 5.4 px and its base about 10.2 px.
    const double uy = uc.y() + 1.0;
    const QPointF lc = QRectF(lower).center();
    return {
        QPolygonF({QPointF(ux - s, uy + 0.35 * s), QPointF(ux + s, uy + 0.35 * s),
                   QPointF(ux, uy - 0.65 * s)}),
        QPolygonF({QPointF(lc.x() - s, lc.y() - 0.35 * s), QPointF(lc.x() + s, lc.y() - 0.35 * s),
                   QPointF(lc.x(), lc.y() + 0.65 * s)})};
}

void ArrowSpinBox::mousePressEvent(QMouseEvent* event) {
    const QRect b = button_area();
    const QPoint pos = event->position().toPoint();
    if (b.contains(pos)) {
        // Centre of the integer rectangle, as the painter sees it.
        if (double(pos.y()) < QRectF(b).center().y())
            stepBy(1);
        else
            stepBy(-1);
        event->accept();
        return;
    }
    QSpinBox::mousePressEvent(event);
}

void ArrowSpinBox::paintEvent(QPaintEvent* event) {
    QSpinBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    const QRect b = button_area();
    paint_button_area(p, r, b, BUTTON_AREA_BG, BUTTON_AREA_BORDER);
    const auto [up, down] = chevrons(b);
    // Disabled, the chevrons fade as the number does.
    paint_chevrons(p, isEnabled() ? CHEVRON_COLOUR : QColor(0x94, 0xa3, 0xb8), {up, down});
}

} // namespace morvane
