#pragma once

#include <QComboBox>
#include <QStyleOptionComboBox>

namespace morvane {

// A combo box that paints its own chevron, so that one shows whatever the style sheet does.
// With the dynamic property "inTable" set it paints the slimmer form used in table cells.
class ArrowComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ArrowComboBox(QWidget* parent = nullptr);

    // An item's shorter name for the closed box (the list shows the whole name).
    static constexpr int SHORT_TEXT_ROLE = Qt::UserRole + 7;

    // Editable combos also lose the inner line edit's frame and get a 10 px left margin.
    void setEditable(bool editable);

    // Button rectangle and chevron points for a widget rectangle; kept apart for testing.
    static QRect button_rect(const QRect& r, bool in_table);
    static QPolygonF chevron(const QRect& button, bool in_table);
    // The style option the widget paints itself with, for painting its look elsewhere.
    void init_option(QStyleOptionComboBox* option) const { initStyleOption(option); }

    // Sized by the names the closed box shows: the short ones where items have them.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void initStyleOption(QStyleOptionComboBox* option) const override;
};

} // namespace morvane
