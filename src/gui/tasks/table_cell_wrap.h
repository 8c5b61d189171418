#pragma once

#include <QStyledItemDelegate>
#include <QWidget>

namespace morvane {

// Makes a control fill its table cell and centres it vertically.
class TableCellWrap : public QWidget {
    Q_OBJECT
public:
    explicit TableCellWrap(QWidget* inner, QWidget* parent = nullptr);
    QWidget* inner() const { return inner_; }

private:
    QWidget* inner_;
};

// Gives cell widgets the whole cell, whatever padding the style sheet sets on items.
class FullCellWidgetDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

} // namespace morvane
