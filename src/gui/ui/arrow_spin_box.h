#pragma once

#include <QColor>
#include <QSpinBox>

namespace morvane {

// A spin box that paints and handles its own up and down buttons, whatever the style sheet.
class ArrowSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit ArrowSpinBox(QWidget* parent = nullptr);

    // The button area at the right edge of the widget.
    QRect _btn_rect() const;
    static QRect button_rect(const QRect& r, int btn_w = 26);
    // Up and down chevrons inside a button area.
    static std::pair<QPolygonF, QPolygonF> chevrons(const QRect& button);

    QColor _chev_color{0x33, 0x41, 0x55};
    QColor _btn_bg{0xf1, 0xf5, 0xf9};
    QColor _btn_border{0xd8, 0xde, 0xe4};
    int _btn_w = 26;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace morvane
