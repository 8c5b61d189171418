/*
 * Turns off wrapping and elides on the left for the script column, so a long path stays on one
 * line and its end remains visible.
 */
#include "gui/tasks/script_path_delegate.h"

namespace morvane {

void ScriptPathDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->features &= ~QStyleOptionViewItem::WrapText;
    option->textElideMode = Qt::ElideLeft;
}

} // namespace morvane
