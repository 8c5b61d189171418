#pragma once

#include <QStyledItemDelegate>

namespace morvane {

// Paints the script cell on one line, cut at the left when it does not fit, so that the
// script's file name, the part that tells shots apart, always shows whole.
class ScriptPathDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Public so that tests can see how the cell is laid out.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace morvane
