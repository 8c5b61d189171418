/*
 * Paints the action column's cells as a tool button without putting a widget in them. A hidden
 * ButtonLook, parented to the view, supplies the style option, font and style. paint fills the
 * cell background, then draws the button with states taken from the row's lock flag, the cell's
 * hover state and the pressed index that the table sets through set_pressed.
 */
#include "gui/tasks/row_button_delegate.h"
#include "gui/tasks/cell_background.h"

#include "gui/tasks/task_table_model.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace morvane {

namespace {

// A tool button that lends out the style option it paints itself with.
class ButtonLook : public QToolButton {
public:
    using QToolButton::QToolButton;
    void init_option(QStyleOptionToolButton* option) const { initStyleOption(option); }
};

} // namespace

RowButtonDelegate::RowButtonDelegate(QWidget* view)
    : QStyledItemDelegate(view), look_(new ButtonLook(view)) {
    look_->setObjectName(QStringLiteral("RowButtonLook"));
    look_->setText(tr("渲染此行"));
    look_->setFocusPolicy(Qt::NoFocus);
    look_->setAutoRaise(true);
    look_->hide();
}

void RowButtonDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    paint_cell_background(p, cell);

    look_->ensurePolished();
    QStyleOptionToolButton button;
    static_cast<ButtonLook*>(look_)->init_option(&button);
    button.rect = option.rect;
    button.text = index.data(Qt::DisplayRole).toString();
    // Clears whatever states the hidden button's own option carries, so only the lock, hover and
    // press checks below decide how the button looks.
    button.state &= ~(QStyle::State_MouseOver | QStyle::State_Raised | QStyle::State_Sunken |
                      QStyle::State_HasFocus | QStyle::State_On);
    if (index.data(TaskTableModel::LockedRole).toBool()) {
        button.state &= ~QStyle::State_Enabled;
        // A locked row clears State_Enabled and also switches to the disabled palette group, so
        // the text is drawn disabled.
        button.palette.setCurrentColorGroup(QPalette::Disabled);
    } else {
        button.state |= QStyle::State_Enabled;
        if (option.state & QStyle::State_MouseOver)
            button.state |= QStyle::State_MouseOver | QStyle::State_Raised;
        // pressed_ is a persistent index, so it keeps naming the same row if rows move while the
        // button is held down; only that one cell paints sunken.
        if (pressed_.isValid() && pressed_ == index)
            button.state |= QStyle::State_Sunken;
    }
    p->save();
    p->setFont(look_->font());
    look_->style()->drawComplexControl(QStyle::CC_ToolButton, &button, p, look_);
    p->restore();
}

} // namespace morvane
