#pragma once

#include <QSpinBox>

namespace morvane {

// A spin box that paints and handles its own up and down buttons, whatever the style sheet.
class ArrowSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit ArrowSpinBox(QWidget* parent = nullptr);

    // The button area at the right edge of the widget.
    QRect button_area() const;
    // Up and down chevrons inside a button area.
    static std::pair<QPolygonF, QPolygonF> chevrons(const QRect& button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace morvane
