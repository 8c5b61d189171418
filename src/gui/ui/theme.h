#pragma once

#include <QPolygonF>
#include <QProxyStyle>
#include <QString>

class QWidget;

namespace morvane {

// A proxy style that draws the four arrow indicators as dark filled triangles.
class DarkArrowStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit DarkArrowStyle(const QString& base_style = QStringLiteral("Fusion"));

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // The triangle drawn for an arrow primitive in the given area; empty for other primitives.
    static QPolygonF arrow_triangle(PrimitiveElement element, const QRect& area);
};

// The window's style sheet: every rule of the light theme, in the order that decides ties.
QString light_theme_style_sheet();

// Installs the light theme: the arrow style and the palette for the whole application, then
// the style sheet on the given window.
void apply_light_theme(QWidget* window);

} // namespace morvane
