/*
 * Draws a view item's styled background with its text removed, using the widget's style or else
 * the application's.
 */
#include "gui/tasks/cell_background.h"

#include <QApplication>
#include <QStyle>

namespace morvane {

void paint_cell_background(QPainter* p, QStyleOptionViewItem cell) {
    cell.text.clear();
    const QWidget* w = cell.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, p, w);
}

} // namespace morvane
