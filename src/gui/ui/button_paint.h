#pragma once

#include <QColor>
#include <QPolygonF>
#include <QRect>
#include <initializer_list>

class QPainter;

namespace morvane {

// The self-painted button area of the arrow combo and spin boxes: a rounded fill and a
// separator line at its left edge, 5 px short of the widget's top and bottom.
void paint_button_area(QPainter& p, const QRect& widget, const QRect& button, const QColor& bg,
                       const QColor& border);

// Filled chevrons without outline.
void paint_chevrons(QPainter& p, const QColor& colour, std::initializer_list<QPolygonF> shapes);

} // namespace morvane
