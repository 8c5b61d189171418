#pragma once

#include <QStyleOptionViewItem>

class QPainter;

namespace morvane {

// Paints a table cell's own background (row colour, alternate rows, selection) without its
// text, for delegates that draw a control over it. `cell` is the option as the delegate's
// initStyleOption filled it.
void paint_cell_background(QPainter* p, QStyleOptionViewItem cell);

} // namespace morvane
