#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QToolButton;

namespace morvane {

// Paints the "渲染此行" cell as a flat tool button (raised while hovered, sunken while
// pressed) while the table tracks the click; no widget lives in the cell.
class RowButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RowButtonDelegate(QWidget* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The cell whose button is held down, painted sunken; invalid for none.
    void set_pressed(const QModelIndex& index) { pressed_ = index; }
    QModelIndex pressed() const { return pressed_; }

private:
    QToolButton* look_; // never shown: lends its style to the painting
    QPersistentModelIndex pressed_;
};

} // namespace morvane
