#pragma once

#include <QStyledItemDelegate>

namespace morvane {

// Paints an integer cell value as a progress bar with "{v}%"; other values the default way.
class BarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace morvane
