/*
 * Wraps a cell control in a horizontal layout with 6 px side margins and 1 px top and bottom
 * margins, stretched wide and centred vertically. FullCellWidgetDelegate sizes every editor it
 * places to the full option.rect of its cell.
 */
#include "gui/tasks/table_cell_wrap.h"

#include <QHBoxLayout>

namespace morvane {

TableCellWrap::TableCellWrap(QWidget* inner, QWidget* parent) : QWidget(parent), inner_(inner) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 1, 6, 1);
    layout->setSpacing(0);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(inner, 1, Qt::AlignVCenter);
}

void FullCellWidgetDelegate::updateEditorGeometry(QWidget* editor,
                                                  const QStyleOptionViewItem& option,
                                                  const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

} // namespace morvane
