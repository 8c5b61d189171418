/*
 * Draws the button area and chevrons that the self-painted boxes put over their base widget's
 * painting.
 */
#include "gui/ui/button_paint.h"

#include <QPainter>
#include <QPainterPath>

namespace morvane {

void paint_button_area(QPainter& p, const QRect& widget, const QRect& button, const QColor& bg,
                       const QColor& border) {
    QPainterPath path;
    path.addRoundedRect(QRectF(button), 6, 6);
    p.fillPath(path, bg);
    p.setPen(QPen(border, 1));
    p.drawLine(button.left(), widget.top() + 5, button.left(), widget.bottom() - 5);
}

void paint_chevrons(QPainter& p, const QColor& colour, std::initializer_list<QPolygonF> shapes) {
    p.setPen(Qt::NoPen);
    // The brush stays set on the painter after return, so any later filled drawing with it uses
    // this colour.
    p.setBrush(colour);
    for (const QPolygonF& s : shapes)
        p.drawPolygon(s);
}

} // namespace morvane
