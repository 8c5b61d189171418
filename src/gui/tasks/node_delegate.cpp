/*
 * Shows a table cell's node choice as a closed combo box and edits it with a real one. paint draws
 * the cell background, then the look of a hidden ArrowComboBox holding the cell's text, greyed out
 * when the row is locked. createEditor builds a combo of the NodesRole names that opens its list
 * at once and commits on the first choice. The painted box and the editor share combo_rect, and
 * the choice goes to the model as an index through NodeIndexRole.
 */
#include "gui/tasks/node_delegate.h"
#include "gui/tasks/cell_background.h"

#include "gui/tasks/arrow_combo_box.h"
#include "gui/tasks/task_table_model.h"
#include "gui/ui/button_paint.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QTimer>

namespace morvane {

NodeDelegate::NodeDelegate(QWidget* view)
    : QStyledItemDelegate(view), view_(view), look_(new ArrowComboBox(view)) {
    look_->setObjectName(QStringLiteral("NodeComboLook"));
    look_->setProperty("inTable", true);
    look_->setFocusPolicy(Qt::NoFocus);
    look_->hide();
}

QRect NodeDelegate::combo_rect(const QRect& cell) {
    // The style sheet's 26 px of content and its border: 28 px from 1 px below the cell's top.
    return cell.adjusted(6, 1, -6, 0);
}

void NodeDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    paint_cell_background(p, cell);

    // Polishing applies the style sheet before the option is read from the widget.
    look_->ensurePolished();
    QStyleOptionComboBox box;
    look_->init_option(&box);
    box.rect = combo_rect(option.rect);
    box.currentText = index.data(Qt::DisplayRole).toString();
    // States from the hidden widget are cleared, so each cell starts plain and hover is added only
    // below.
    box.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_On |
                   QStyle::State_Sunken);
    const bool locked = index.data(TaskTableModel::LockedRole).toBool();
    if (locked) {
        box.state &= ~QStyle::State_Enabled;
        box.palette.setCurrentColorGroup(QPalette::Disabled);
    } else {
        box.state |= QStyle::State_Enabled;
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // Hover is drawn only while the pointer is inside the box, not anywhere in the cell.
        if ((option.state & QStyle::State_MouseOver) && view &&
            box.rect.contains(view->viewport()->mapFromGlobal(QCursor::pos())))
            box.state |= QStyle::State_MouseOver;
    }
    // Saving and restoring keeps the font and antialiasing from reaching later painting.
    p->save();
    p->setFont(look_->font());
    QStyle* look_style = look_->style();
    look_style->drawComplexControl(QStyle::CC_ComboBox, &box, p, look_);
    look_style->drawControl(QStyle::CE_ComboBoxLabel, &box, p, look_);
    p->setRenderHint(QPainter::Antialiasing);
    paint_chevrons(*p, CHEVRON_COLOUR,
                   {ArrowComboBox::chevron(ArrowComboBox::button_rect(box.rect, true), true)});
    p->restore();
}

QWidget* NodeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
    auto* combo = new ArrowComboBox(parent);
    combo->setProperty("inTable", true);
    combo->setEditable(false);
    // The items' order must match the indices that NodeIndexRole reads and writes.
    combo->addItems(index.data(TaskTableModel::NodesRole).toStringList());
    // A choice ends the edit at once, as a combo in the cell would.
    connect(combo, &QComboBox::activated, this, [this, combo] {
        // createEditor is const but emitting signals is not, hence the cast.
        auto* self = const_cast<NodeDelegate*>(this);
        Q_EMIT self->commitData(combo);
        Q_EMIT self->closeEditor(combo);
    });
    // The list opens on the next event-loop turn, after the view has placed the editor; it stays
    // closed if the editor is no longer visible.
    QTimer::singleShot(0, combo, [combo] {
        if (combo->isVisible())
            combo->showPopup();
    });
    return combo;
}

void NodeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setCurrentIndex(index.data(TaskTableModel::NodeIndexRole).toInt());
}

void NodeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    // The model receives the chosen index, not the text.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        model->setData(index, combo->currentIndex(), TaskTableModel::NodeIndexRole);
}

void NodeDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex&) const {
    editor->setGeometry(combo_rect(option.rect));
}

} // namespace morvane
