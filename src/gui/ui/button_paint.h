#pragma once

#include <QColor>
#include <QPolygonF>
#include <QRect>
#include <initializer_list>

class QPainter;

namespace morvane {

// The look the arrow combo and spin boxes share: the chevrons' colour, the button area's fill
// and separator line, and its width.
inline constexpr QColor CHEVRON_COLOUR{0x33, 0x41, 0x55};
inline constexpr QColor BUTTON_AREA_BG{0xf1, 0xf5, 0xf9};
inline constexpr QColor BUTTON_AREA_BORDER{0xd8, 0xde, 0xe4};
inline constexpr int BUTTON_AREA_WIDTH = 26;

// The self-painted button area of the arrow combo and spin boxes: a rounded fill and a
// separator line at its left edge, 5 px short of the widget's top and bottom.
void paint_button_area(QPainter& p, const QRect& widget, const QRect& button, const QColor& bg,
                       const QColor& border);

// Filled chevrons without outline.
void paint_chevrons(QPainter& p, const QColor& colour, std::initializer_list<QPolygonF> shapes);

} // namespace morvane
