#pragma once

#include <QStyledItemDelegate>

namespace morvane {

class ArrowComboBox;

// Paints the node cell as the table's slim combo box (transparent until hovered, a chevron at
// the right) and opens a real combo box only while the cell is being edited.
class NodeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `view` is the table: the combo's look follows the style sheet rules under it.
    explicit NodeDelegate(QWidget* view);

    // Where the combo sits in its cell: 6 px in from the sides, 1 px below the top.
    static QRect combo_rect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QWidget* view_;
    ArrowComboBox* look_; // never shown: lends its style sheet rules to the painting
};

} // namespace morvane
