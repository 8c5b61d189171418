/*
 * Builds the light theme out of three parts that apply_light_theme installs in a fixed order. The
 * first is a proxy style that paints the four arrow primitives itself as filled triangles and
 * passes every other primitive to its base style. The second is a palette that overrides a fixed
 * set of colour roles. The third is a style sheet whose static rules are followed by arrow-image
 * rules, built at run time from the compiled-in images. The palette is read from the application
 * style after the new style is set, so it starts from that style's standard colours.
 */
#include "gui/ui/theme.h"

#include "gui/ui/resources.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPalette>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace morvane {

namespace {

// One fill colour shared by every arrow that DarkArrowStyle paints.
const QColor ARROW_COLOR(0x33, 0x41, 0x55);

// The four primitives that drawPrimitive takes over; every other element goes to the base style.
bool is_arrow(QStyle::PrimitiveElement element) {
    switch (element) {
    case QStyle::PE_IndicatorArrowDown:
    case QStyle::PE_IndicatorArrowUp:
    case QStyle::PE_IndicatorArrowLeft:
    case QStyle::PE_IndicatorArrowRight:
        return true;
    default:
        return false;
    }
}

// The palette roles of the theme; every other role keeps the style's default.
QPalette light_palette(QPalette pal) {
    // The table is applied in order, so a role listed twice would end with its last colour.
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::Window, QColor(0xed, 0xf1, 0xf5)},
        {QPalette::WindowText, QColor(0x0f, 0x17, 0x2a)},
        {QPalette::Base, QColor(0xff, 0xff, 0xff)},
        {QPalette::AlternateBase, QColor(0xf6, 0xf8, 0xfa)},
        {QPalette::Text, QColor(0x0f, 0x17, 0x2a)},
        {QPalette::Button, QColor(0xf1, 0xf5, 0xf9)},
        {QPalette::ButtonText, QColor(0x0f, 0x17, 0x2a)},
        {QPalette::Highlight, QColor(0x25, 0x63, 0xeb)},
        {QPalette::HighlightedText, QColor(0xff, 0xff, 0xff)},
    };
    // Setting each role for QPalette::All gives the active, inactive and disabled groups the same
    // colour, so these roles do not change when a widget is disabled or its window loses focus.
    for (const auto& [role, color] : roles)
        pal.setColor(QPalette::All, role, color);
    // The palette arrives by value, so the caller's copy is untouched and the changed copy is
    // returned.
    return pal;
}

// Styled drop-down and spin buttons hide the style's arrows, so plain combo and spin boxes
// (the arrow-painting subclasses draw their own) get the arrow images; none if a file is missing.
QString arrow_rules() {
    // Stays empty when neither image exists; the closing rule for the arrow-painting combo box is
    // appended in either case.
    QString rules;
    const auto add = [&rules](const char* selectors, const char* name) {
        const QString path = resource_path(QLatin1String(name));
        // A missing image skips only its own rule, so a missing up-arrow image still leaves the
        // down-arrow rule in place.
        if (!QFileInfo::exists(path))
            return;
        // The two-argument arg() fills %1 and %2 in a single pass, so a '%' inside the selectors
        // or the path is not substituted again.
        rules += QStringLiteral("%1 { image: url(\"%2\"); width: 10px; height: 6px; }\n")
                     .arg(QLatin1String(selectors), path);
    };
    add("QComboBox::down-arrow, QSpinBox::down-arrow", "arrow-down.svg");
    add("QSpinBox::up-arrow", "arrow-up.svg");
    // Qt style sheets write a namespaced class name with "--" in place of "::". This rule comes
    // after the broad QComboBox rule, so it removes the image only from that subclass, which
    // paints its own arrow.
    return rules + QStringLiteral("morvane--ArrowComboBox::down-arrow { image: none; }\n");
}

} // namespace

// QProxyStyle creates its base style from the key name; with the header's default that is the
// Fusion style.
DarkArrowStyle::DarkArrowStyle(const QString& base_style) : QProxyStyle(base_style) {}

QPolygonF DarkArrowStyle::arrow_triangle(PrimitiveElement element, const QRect& area) {
    // A 2-pixel inset keeps the triangle off the edges of the button. For example, a 20x16 area
    // shrinks to 16x12 around its centre.
    const QRect r = area.adjusted(2, 2, -2, -2);
    const QPoint c = r.center();
    const double cx = c.x();
    const double cy = c.y();
    // The side is 55% of the shorter side of the inset area, with a floor of 6 pixels. For a 16x12
    // area that gives 0.55*12 = 6.6, so h = 3.3; for a 10x10 area, 0.55*6 = 3.3 is raised to 6.
    const double s = std::max(6.0, 0.55 * std::min(r.width(), r.height()));
    const double h = s / 2.0;
    // Each triangle puts its base a quarter of h behind the centre and its tip a full h ahead. For
    // a down arrow with h = 3.3, the base runs at cy-0.825 from cx-3.3 to cx+3.3, and the tip sits
    // at cy+3.3, so the shape sits a little below the centre.
    switch (element) {
    case PE_IndicatorArrowDown:
        return QPolygonF(
            {QPointF(cx - h, cy - 0.25 * h), QPointF(cx + h, cy - 0.25 * h), QPointF(cx, cy + h)});
    case PE_IndicatorArrowUp:
        return QPolygonF(
            {QPointF(cx - h, cy + 0.25 * h), QPointF(cx + h, cy + 0.25 * h), QPointF(cx, cy - h)});
    case PE_IndicatorArrowLeft:
        return QPolygonF(
            {QPointF(cx + 0.25 * h, cy - h), QPointF(cx + 0.25 * h, cy + h), QPointF(cx - h, cy)});
    case PE_IndicatorArrowRight:
        return QPolygonF(
            {QPointF(cx - 0.25 * h, cy - h), QPointF(cx - 0.25 * h, cy + h), QPointF(cx + h, cy)});
    default:
        return QPolygonF();
    }
}

void DarkArrowStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    // Only arrows are repainted here; frames, panels and all other primitives keep the base
    // style's look.
    if (!is_arrow(element)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Without an option there is no area to draw in, and the base style would read it anyway.
    if (!option || !painter)
        return;
    // save() and restore() keep the antialiasing, empty pen and fixed brush from reaching whatever
    // the caller paints next with the same painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ARROW_COLOR);
    // With no pen the triangle is fill only, so no outline widens it beyond the computed points.
    painter->drawPolygon(arrow_triangle(element, option->rect));
    painter->restore();
}

// The arrow rules are appended after the whole static sheet, so where they match the same
// subcontrol as an earlier rule with equal weight, theirs wins.
QString light_theme_style_sheet() {
    return QStringLiteral(R"(
QMainWindow { background: #edf1f5; }
QWidget { font-size: 12px; }
QFrame#HeaderFrame { background: #ffffff; border: 1px solid #d8dee4; border-radius: 10px; }
QFrame#HeaderFrame QLabel { color: #334155; }
QFrame#HeaderFrame QLabel#MiniInfo { color: #64748b; }
QFrame#TaskPill { background: #f8fafc; border: 1px solid #d8dee4; border-radius: 12px; }
QFrame#NukeCard { background: #ffffff; border: 1px dashed #94a3b8; border-radius: 12px; }
QFrame#NukeCard:hover { border: 1px dashed #2563eb; }
QLabel#CardTitle { color: #0f172a; font-weight: 700; }
QLineEdit#ExecEdit { padding: 8px 10px; border-radius: 10px; border: 1px solid #d8dee4; background: #ffffff; }
QLineEdit#ExecEdit[dragOver="true"] { border: 2px solid #2563eb; background: #eff6ff; }
QSpinBox::up-button, QSpinBox::down-button { subcontrol-origin: border; width: 24px; background: #f1f5f9; border-left: 1px solid #d8dee4; }
QSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 8px; }
QSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 8px; }
QSpinBox::up-button:hover, QSpinBox::down-button:hover { background: #e8eef6; }
QFrame#CfgPill { background: #f8fafc; border: 1px solid #d8dee4; border-radius: 12px; }
QFrame#ActionPill { background: #ffffff; border: 1px solid #d8dee4; border-radius: 14px; }
QPushButton#BtnTool { padding: 6px 10px; border-radius: 8px; background: #f1f5f9; border: 1px solid #d8dee4; }
QPushButton#BtnTool:hover { background: #e8eef6; }
QPushButton#BtnTool:pressed { background: #dde6f2; }
QPushButton#BtnStart { padding: 9px 12px; border-radius: 12px; background: #16a34a; border: 1px solid #12823c; color: white; font-weight: 700; }
QPushButton#BtnStart:hover { background: #18b150; }
QPushButton#BtnStart:disabled { background: #9ca3af; border: 1px solid #9ca3af; }
QPushButton#BtnStartSelected { padding: 9px 12px; border-radius: 12px; background: #2563eb; border: 1px solid #1d4ed8; color: white; font-weight: 700; }
QPushButton#BtnStartSelected:hover { background: #2f6df2; }
QPushButton#BtnStartSelected:disabled { background: #9ca3af; border: 1px solid #9ca3af; }
QPushButton#BtnStop { padding: 9px 12px; border-radius: 12px; background: #ef4444; border: 1px solid #d93636; color: white; font-weight: 700; }
QPushButton#BtnStop:hover { background: #f05555; }
QPushButton#BtnStop:disabled { background: #9ca3af; border: 1px solid #9ca3af; }
QPushButton#BtnPause { padding: 9px 12px; border-radius: 12px; background: #d97706; border: 1px solid #b45309; color: white; font-weight: 700; }
QPushButton#BtnPause:hover { background: #e58a12; }
QPushButton#BtnPause:disabled { background: #9ca3af; border: 1px solid #9ca3af; }
QPushButton#BtnLog { padding: 9px 10px; border-radius: 12px; background: #334155; border: 1px solid #243243; color: white; font-weight: 650; }
QPushButton#BtnLog:hover { background: #3b4a60; }
QLineEdit { padding: 8px 12px; border-radius: 8px; border: 1px solid #d8dee4; background: #ffffff; }
QLineEdit:focus { border: 1px solid #2563eb; }
QComboBox, QSpinBox { padding: 4px 8px; padding-right: 30px; border-radius: 8px; border: 1px solid #d8dee4; background: #ffffff; }
QComboBox:focus, QSpinBox:focus { border: 1px solid #2563eb; }
QSpinBox:disabled { background: #f1f5f9; color: #94a3b8; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 30px; border-left: 1px solid #d8dee4; border-top-right-radius: 8px; border-bottom-right-radius: 8px; background: #f1f5f9; }
QComboBox::drop-down:hover { background: #e8eef6; }
QComboBox QLineEdit { border: none; background: transparent; padding-left: 6px; margin: 0px; }
QComboBox QAbstractItemView { background: #ffffff; color: #0f172a; border: 1px solid #d8dee4; outline: 0; selection-background-color: #c7d2fe; selection-color: #0f172a; }
QComboBox QAbstractItemView::item { padding: 7px 10px; border-radius: 6px; }
QComboBox QAbstractItemView::item:hover { background: #e8eef6; }
QCheckBox { spacing: 8px; color: #334155; }
QCheckBox::indicator { width: 16px; height: 16px; }
QTableWidget, QTableView#TaskTable { background: #ffffff; border: 1px solid #d8dee4; border-radius: 10px; gridline-color: #e6edf3; }
QHeaderView::section { background: #f1f5f9; padding: 9px 14px; border: none; border-bottom: 1px solid #d8dee4; color: #334155; font-weight: 600; }
QTableWidget::item, QTableView#TaskTable::item { padding: 7px 14px; }
QTableWidget QComboBox, QTableView#TaskTable QComboBox { margin: 0px; border: 1px solid transparent; background: transparent; padding-left: 8px; padding-right: 28px; padding-top: 0px; padding-bottom: 0px; min-height: 26px; border-radius: 6px; }
QTableWidget QComboBox:hover, QTableView#TaskTable QComboBox:hover { border: 1px solid #d8dee4; background: #ffffff; }
QTableWidget QComboBox:focus, QTableView#TaskTable QComboBox:focus { border: 1px solid #2563eb; background: #ffffff; outline: 0; }
QTableWidget QComboBox::drop-down, QTableView#TaskTable QComboBox::drop-down { border: none; background: transparent; width: 28px; }
QTableWidget QSpinBox { margin: 0px; padding-left: 8px; padding-right: 28px; min-height: 26px; }
QTableWidget QLineEdit, QTableView#TaskTable QLineEdit { padding: 0px 4px; border-radius: 4px; }
QSpinBox QLineEdit { border: none; background: transparent; padding: 0px; margin: 0px; }
QTextEdit { background: #0b1220; color: #d1d5db; border: 1px solid #111827; border-radius: 10px; font-family: Consolas; }
)") + arrow_rules();
}

void apply_light_theme(QWidget* window) {
    // QApplication takes ownership of the style it is given, and each call creates a new
    // DarkArrowStyle to replace the previous one.
    QApplication::setStyle(new DarkArrowStyle());
    // The palette must be built after setStyle, because QApplication::style() then returns the new
    // style, and its standard palette is the base that light_palette changes.
    QApplication::setPalette(light_palette(QApplication::style()->standardPalette()));
    // With a null window, only the application-wide style and palette change and no style sheet is
    // set.
    if (window)
        window->setStyleSheet(light_theme_style_sheet());
}

} // namespace morvane
