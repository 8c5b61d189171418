/*
 * Paints its own chevron over a combo box and lets items carry a shorter name for the closed box.
 * button_rect and chevron are static, so paintEvent and table delegates draw the same shape.
 * initStyleOption puts the current item's short name in the option, and minimumSizeHint measures
 * with short names whenever any item has one.
 */
#include "gui/tasks/arrow_combo_box.h"

#include <algorithm>

#include "gui/ui/button_paint.h"

#include <QLineEdit>
#include <QPainter>

namespace morvane {

ArrowComboBox::ArrowComboBox(QWidget* parent) : QComboBox(parent) {}

void ArrowComboBox::setEditable(bool editable) {
    QComboBox::setEditable(editable);
    // The line edit exists only once the box is editable, so it is set up after the base call.
    if (editable && lineEdit()) {
        lineEdit()->setFrame(false);
        lineEdit()->setTextMargins(10, 0, 0, 0);
    }
}

QRect ArrowComboBox::button_rect(const QRect& r, bool in_table) {
    const int w = in_table ? 22 : BUTTON_AREA_WIDTH;
    // The rectangle is inset 1 px at top, bottom and right. In a table, a widget at 0,0 of 200×30
    // gives x 178, y 1, 20×28.
    return QRect(r.right() - w + 1, r.top() + 1, w - 2, r.height() - 2);
}

// A downward triangle centred 1 px below the button's centre: 2s wide, 0.4s above the line and
// 0.6s below it, so s = 4.2 gives 8.4 px by 4.2 px.
QPolygonF ArrowComboBox::chevron(const QRect& button, bool in_table) {
    const QPointF c = QRectF(button).center();
    const double cx = c.x();
    const double cy = c.y() + 1.0;
    const double s = in_table ? 4.2 : 4.6;
    return QPolygonF(
        {QPointF(cx - s, cy - 0.4 * s), QPointF(cx + s, cy - 0.4 * s), QPointF(cx, cy + 0.6 * s)});
}

void ArrowComboBox::initStyleOption(QStyleOptionComboBox* option) const {
    QComboBox::initStyleOption(option);
    // Only the current item is checked; items without SHORT_TEXT_ROLE keep their full text.
    const QVariant short_text = itemData(currentIndex(), SHORT_TEXT_ROLE);
    if (short_text.isValid())
        option->currentText = short_text.toString();
}

QSize ArrowComboBox::minimumSizeHint() const {
    const QSize base = QComboBox::minimumSizeHint();
    bool any_short = false;
    int text_width = 0;
    for (int i = 0; i < count(); ++i) {
        const QVariant short_text = itemData(i, SHORT_TEXT_ROLE);
        any_short = any_short || short_text.isValid();
        text_width =
            std::max(text_width, fontMetrics().horizontalAdvance(
                                     short_text.isValid() ? short_text.toString() : itemText(i)));
    }
    // When no item has a short name, the style's usual hint is kept.
    if (!any_short)
        return base;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QSize content(text_width, fontMetrics().height());
    // The style adds its frame, padding and arrow around the widest shown name, and the height is
    // kept at least the base's.
    return style()
        ->sizeFromContents(QStyle::CT_ComboBox, &option, content, this)
        .expandedTo(QSize(0, base.height()));
}

void ArrowComboBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    const bool in_table = property("inTable").toBool();
    const QRect btn = button_rect(r, in_table);
    // Table cells get only the chevron, with no button-area fill.
    if (!in_table)
        paint_button_area(p, r, btn, BUTTON_AREA_BG, BUTTON_AREA_BORDER);
    paint_chevrons(p, CHEVRON_COLOUR, {chevron(btn, in_table)});
}

} // namespace morvane
