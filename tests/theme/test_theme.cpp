/*
 * Checks the light theme: DarkArrowStyle's arrow geometry and painting, its match with Fusion for
 * other primitives, the style sheet's colours on buttons, fields, table combos and spin boxes, the
 * main window's style, palette and menus, and the bundled icons. Geometry is compared with
 * hand-derived corners. Appearance is checked by grabbing widgets into images and reading single
 * pixels, so the chosen sizes and points matter. ThemedWindow places widgets under a window
 * carrying light_theme_style_sheet and shows it before any grab.
 */
#include "common/test_env.h"
#include "gui/app/main_window.h"
#include "gui/tasks/arrow_combo_box.h"
#include "gui/ui/arrow_spin_box.h"
#include "gui/ui/resources.h"
#include "gui/ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace morvane;

namespace {

// The colour every arrow fill is expected to have; it carries full alpha, so it compares only with
// opaque pixels.
const QRgb ARROW = qRgb(0x33, 0x41, 0x55);

QImage blank(int w = 40, int h = 40) {
    // A premultiplied image filled with transparency means any pixel with alpha above zero was
    // painted, which painted_area relies on.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Draws a single primitive into a fresh 40 x 40 transparent image, so the output of two styles can
// be compared pixel for pixel.
QImage draw(const QStyle& style, QStyle::PrimitiveElement pe, const QStyleOption& opt) {
    QImage img = blank();
    QPainter p(&img);
    style.drawPrimitive(pe, &opt, &p);
    p.end();
    return img;
}

// Pixels with any paint on them.
QRect painted_area(const QImage& img) {
    // Unites one-pixel rects, giving the bounding box of every painted pixel, or an empty rect
    // when nothing was drawn.
    QRect area;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0)
                area |= QRect(x, y, 1, 1);
    return area;
}

// The colour the widget shows at a point once drawn.
QRgb pixel_of(QWidget* w, QPoint at) {
    // Forcing the alpha byte to 0xff makes the value comparable with opaque QColors, whatever
    // alpha the grab left.
    return w->grab().toImage().pixel(at) | 0xff000000u;
}

// A window that carries the theme's style sheet, shown on the offscreen screen.
struct ThemedWindow {
    // Declared before layout so it already exists when layout's initializer parents the layout to
    // it; the layout and each added widget then belong to window and are deleted with it.
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    ThemedWindow() { window.setStyleSheet(light_theme_style_sheet()); }
    // Returns the widget with its own type so the caller can keep configuring it after adding it.
    template <class W> W* add(W* w) {
        layout->addWidget(w);
        return w;
    }
    bool show() {
        window.show();
        // Returns false if the window was never exposed; callers verify this before grabbing.
        return QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

class TestTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrow_triangle_data();
    void arrow_triangle();
    void other_primitives_are_the_base_style();
    void arrow_without_option_draws_nothing();
    void action_buttons_data();
    void action_buttons();
    void exec_field_drag_highlight();
    void table_combo_border_on_hover_only();
    void plain_boxes_keep_their_arrows();
    void painted_chevron_is_the_only_arrow();
    void main_window_theme();
    void images_load_data();
    void images_load();
};

void TestTheme::arrow_triangle_data() {
    QTest::addColumn<int>("element");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPolygonF>("expected");
    // 10 x 10 insets to 6 x 6; 0.55 x 6 is below the 6 px floor, so the arrow is 6 wide, 3.75 deep.
    QTest::newRow("down 10x10") << int(QStyle::PE_IndicatorArrowDown) << QRect(0, 0, 10, 10)
                                << QPolygonF({{1, 3.25}, {7, 3.25}, {4, 7}});
    // 24 x 16 insets to 20 x 12: s = 6.6 about the integer centre (11, 7).
    QTest::newRow("up 24x16") << int(QStyle::PE_IndicatorArrowUp) << QRect(0, 0, 24, 16)
                              << QPolygonF({{7.7, 7.825}, {14.3, 7.825}, {11, 3.7}});
    // This is the up row turned sideways: x and y swap roles, with the tip at x = 11 − 3.3 = 7.7
    // and the base at 11 + 0.825 = 11.825.
    QTest::newRow("left 24x16") << int(QStyle::PE_IndicatorArrowLeft) << QRect(0, 0, 24, 16)
                                << QPolygonF({{11.825, 3.7}, {11.825, 10.3}, {7.7, 7}});
    // Away from the origin, and an odd size whose centre rounds down.
    QTest::newRow("right 9x9 at 5,5") << int(QStyle::PE_IndicatorArrowRight) << QRect(5, 5, 9, 9)
                                      << QPolygonF({{8.25, 6}, {8.25, 12}, {12, 9}});
    // 30 x 30: above the floor, s = 0.55 x 26 = 14.3; the centre (14, 14) is rounded down.
    QTest::newRow("down 30x30") << int(QStyle::PE_IndicatorArrowDown) << QRect(0, 0, 30, 30)
                                << QPolygonF({{6.85, 12.2125}, {21.15, 12.2125}, {14, 21.15}});
}

void TestTheme::arrow_triangle() {
    QFETCH(int, element);
    QFETCH(QRect, area);
    QFETCH(QPolygonF, expected);
    const auto pe = QStyle::PrimitiveElement(element);
    // The expected rows share one rule: inset 2 per side, take QRect::center of the inset
    // (rounding down), s = max(6, 0.55 × the shorter inset side), base half-width s/2, tip s/2
    // beyond the centre, base s/8 behind it; for up 24x16 the tip is at y = 7 − 3.3 = 3.7 and the
    // base at 7 + 0.825 = 7.825.
    const QPolygonF got = DarkArrowStyle::arrow_triangle(pe, area);
    QCOMPARE(got.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // A 1e-9 tolerance allows for products such as 0.55 × 12 not being exact in binary, while
        // any misplaced corner still fails.
        QVERIFY2(qAbs(got[i].x() - expected[i].x()) < 1e-9 &&
                     qAbs(got[i].y() - expected[i].y()) < 1e-9,
                 qPrintable(
                     QStringLiteral("corner %1: (%2, %3)").arg(i).arg(got[i].x()).arg(got[i].y())));
    }

    // Painted: filled in the arrow colour, nothing outside the triangle's bounds.
    DarkArrowStyle style;
    QStyleOption opt;
    opt.rect = area;
    const QImage img = draw(style, pe, opt);
    const QRectF bounds = expected.boundingRect();
    // Rounds the float bounds outward to whole pixels, with the last row and column inclusive: for
    // up 24x16, x 7.7..14.3 gives columns 7 to 14 and y 3.7..7.825 gives rows 3 to 7.
    const QRect cover(
        QPoint(int(std::floor(bounds.left())), int(std::floor(bounds.top()))),
        QPoint(int(std::ceil(bounds.right())) - 1, int(std::ceil(bounds.bottom())) - 1));
    const QRect painted = painted_area(img);
    QVERIFY(!painted.isEmpty());
    QVERIFY2(cover.contains(painted), qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                                                     .arg(painted.x())
                                                     .arg(painted.y())
                                                     .arg(painted.width())
                                                     .arg(painted.height())));
    // The triangle reaches across its whole base.
    QCOMPARE(painted.width() * painted.height() > 0, true);
    // The base lies along the flat side, horizontal for up and down and vertical for left and
    // right, so only that extent must fill the cover.
    if (pe == QStyle::PE_IndicatorArrowUp || pe == QStyle::PE_IndicatorArrowDown)
        QCOMPARE(painted.width(), cover.width());
    else
        QCOMPARE(painted.height(), cover.height());
    // Its centroid pixel is solid arrow colour.
    const QPointF c = (expected[0] + expected[1] + expected[2]) / 3.0;
    // The centroid sits well inside even the 6-pixel arrow, away from the edges, so it must be
    // exactly ARROW with full alpha.
    QCOMPARE(img.pixel(int(c.x()), int(c.y())), ARROW);
}

void TestTheme::other_primitives_are_the_base_style() {
    DarkArrowStyle dark;
    // Fusion is the reference for non-arrow primitives; the unique_ptr deletes the style, which
    // the factory hands to its caller.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QVERIFY(fusion);
    QStyleOptionButton check;
    check.rect = QRect(4, 4, 16, 16);
    check.state = QStyle::State_Enabled | QStyle::State_On;
    // Both styles draw with the same palette, so any pixel difference comes from the drawing code
    // alone.
    check.palette = fusion->standardPalette();
    QCOMPARE(draw(dark, QStyle::PE_IndicatorCheckBox, check),
             draw(*fusion, QStyle::PE_IndicatorCheckBox, check));
    QStyleOptionFrame frame;
    frame.rect = QRect(2, 2, 30, 20);
    frame.state = QStyle::State_Enabled;
    frame.palette = fusion->standardPalette();
    QCOMPARE(draw(dark, QStyle::PE_PanelLineEdit, frame),
             draw(*fusion, QStyle::PE_PanelLineEdit, frame));

    // The arrows are ours, not the base style's.
    QStyleOption arrow;
    arrow.rect = QRect(0, 0, 24, 16);
    arrow.palette = fusion->standardPalette();
    // A difference here shows the arrow primitives are drawn by DarkArrowStyle itself rather than
    // passed on to Fusion.
    QVERIFY(draw(dark, QStyle::PE_IndicatorArrowDown, arrow) !=
            draw(*fusion, QStyle::PE_IndicatorArrowDown, arrow));
}

void TestTheme::arrow_without_option_draws_nothing() {
    // The base style reads the option's rectangle unchecked; without one there is nothing to draw.
    DarkArrowStyle style;
    QImage img = blank();
    QPainter p(&img);
    for (auto pe : {QStyle::PE_IndicatorArrowDown, QStyle::PE_IndicatorArrowUp,
                    QStyle::PE_IndicatorArrowLeft, QStyle::PE_IndicatorArrowRight})
        style.drawPrimitive(pe, nullptr, &p);
    p.end();
    QVERIFY(painted_area(img).isEmpty());
}

void TestTheme::action_buttons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("fill");
    // Every disabled variant shares this grey, whatever its enabled colour.
    const QColor grey(0x9c, 0xa3, 0xaf);
    QTest::newRow("start") << "BtnStart" << true << QColor(0x16, 0xa3, 0x4a);
    QTest::newRow("start disabled") << "BtnStart" << false << grey;
    QTest::newRow("selected") << "BtnStartSelected" << true << QColor(0x25, 0x63, 0xeb);
    QTest::newRow("selected disabled") << "BtnStartSelected" << false << grey;
    QTest::newRow("stop") << "BtnStop" << true << QColor(0xef, 0x44, 0x44);
    QTest::newRow("stop disabled") << "BtnStop" << false << grey;
    QTest::newRow("pause") << "BtnPause" << true << QColor(0xd9, 0x77, 0x06);
    QTest::newRow("pause disabled") << "BtnPause" << false << grey;
    QTest::newRow("log") << "BtnLog" << true << QColor(0x33, 0x41, 0x55);
    QTest::newRow("tool") << "BtnTool" << true << QColor(0xf1, 0xf5, 0xf9);
}

void TestTheme::action_buttons() {
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    QFETCH(QColor, fill);
    ThemedWindow w;
    auto* b = w.add(new QPushButton(QStringLiteral("开始渲染")));
    b->setObjectName(name);
    b->setFixedSize(140, 40);
    b->setEnabled(enabled);
    QVERIFY(w.show());
    // Only the button is grabbed, so the pixel coordinates below are in its own 140 x 40 frame.
    const QImage img = b->grab().toImage();
    // Left of the text, inside the rounded border.
    QCOMPARE(QColor(img.pixel(8, 20)), fill);
    if (!enabled) // the border is the same grey
        QCOMPARE(QColor(img.pixel(70, 0)), fill);
}

void TestTheme::exec_field_drag_highlight() {
    ThemedWindow w;
    auto* edit = w.add(new QLineEdit());
    edit->setObjectName(QStringLiteral("ExecEdit"));
    edit->setFixedSize(300, 36);
    QVERIFY(w.show());
    // Row 0 is the border, row 1 the first row inside it, and (150, 18) the middle of the
    // 36-pixel-high field.
    const QPoint top(150, 0), second(150, 1), inside(150, 18);
    QCOMPARE(QColor(pixel_of(edit, top)), QColor(0xd8, 0xde, 0xe4));
    QCOMPARE(QColor(pixel_of(edit, second)), QColor(Qt::white));

    // Setting the property and then clearing it checks that the highlight also goes away.
    for (bool over : {true, false}) {
        // Style sheets do not re-read dynamic properties by themselves; unpolish followed by
        // polish re-applies the rules so the dragOver selector takes effect before the grab.
        edit->setProperty("dragOver", over);
        edit->style()->unpolish(edit);
        edit->style()->polish(edit);
        edit->update();
        const QImage img = edit->grab().toImage();
        if (over) {
            QCOMPARE(QColor(img.pixel(top)), QColor(0x25, 0x63, 0xeb));
            QCOMPARE(QColor(img.pixel(second)), QColor(0x25, 0x63, 0xeb));
            QCOMPARE(QColor(img.pixel(inside)), QColor(0xef, 0xf6, 0xff));
        } else {
            QCOMPARE(QColor(img.pixel(top)), QColor(0xd8, 0xde, 0xe4));
            QCOMPARE(QColor(img.pixel(second)), QColor(Qt::white));
            QCOMPARE(QColor(img.pixel(inside)), QColor(Qt::white));
        }
    }
}

void TestTheme::table_combo_border_on_hover_only() {
    ThemedWindow w;
    auto* table = w.add(new QTableWidget(1, 1));
    table->setColumnWidth(0, 200);
    table->setRowHeight(0, 40);
    auto* combo = new QComboBox();
    combo->addItems({QStringLiteral("Write1"), QStringLiteral("Write2")});
    // Without focus the combo cannot take on a focus border, so hover is the only cause of a
    // border change left.
    combo->setFocusPolicy(Qt::NoFocus);
    table->setCellWidget(0, 0, combo);
    w.window.resize(300, 200);
    QVERIFY(w.show());
    const QPoint left_edge(0, combo->height() / 2);
    const QColor cell(pixel_of(combo, left_edge));
    // The actual colour is printed on failure to show what was drawn instead of the border.
    QVERIFY2(cell != QColor(0xd8, 0xde, 0xe4), qPrintable(cell.name()));

    // The attribute puts the widget into the hovered state without any pointer movement; the
    // update makes the next grab repaint in that state.
    combo->setAttribute(Qt::WA_UnderMouse, true);
    combo->update();
    QCOMPARE(QColor(pixel_of(combo, left_edge)), QColor(0xd8, 0xde, 0xe4));
}

// Whether a dark arrow pixel lies in the area.
bool has_arrow(const QImage& img, const QRect& area) {
    // Scans the area with both edges inclusive; a pixel counts as arrow when its red and blue
    // channels both fall below the thresholds.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qRed(img.pixel(x, y)) < 0x60 && qBlue(img.pixel(x, y)) < 0x80)
                return true;
    return false;
}

void TestTheme::plain_boxes_keep_their_arrows() {
    ThemedWindow w;
    auto* combo = w.add(new QComboBox());
    combo->addItem(QStringLiteral("mp4"));
    combo->setFixedSize(160, 32);
    auto* spin = w.add(new QSpinBox());
    spin->setFixedSize(160, 32);
    spin->setValue(1);
    QVERIFY(w.show());
    // Only the button areas: the text is dark too.
    const QImage c = combo->grab().toImage();
    // The rects cover the right-hand drop-down of the 160 x 32 combo and the upper and lower
    // buttons of the spin box, clear of the text on the left.
    QVERIFY(has_arrow(c, QRect(132, 2, 26, 28)));
    const QImage s = spin->grab().toImage();
    QVERIFY(has_arrow(s, QRect(138, 2, 20, 13)));
    QVERIFY(has_arrow(s, QRect(138, 17, 20, 13)));
}

void TestTheme::painted_chevron_is_the_only_arrow() {
    // The combo box that paints its own chevron looks the same with every style-sheet arrow gone.
    QImage looks[2];
    for (int i = 0; i < 2; ++i) {
        ThemedWindow w;
        // Only the second pass adds the override, so the two grabs can differ only by that rule.
        if (i == 1)
            w.window.setStyleSheet(light_theme_style_sheet() +
                                   QStringLiteral("QComboBox::down-arrow { image: none; }"));
        auto* table = w.add(new QTableWidget(1, 1));
        table->setColumnWidth(0, 160);
        auto* combo = new ArrowComboBox();
        // Set before the combo is shown, so its first polish already sees the property.
        combo->setProperty("inTable", true);
        combo->addItem(QStringLiteral("Write1"));
        table->setCellWidget(0, 0, combo);
        w.window.resize(240, 120);
        if (!w.show())
            QFAIL("window not shown");
        looks[i] = combo->grab().toImage();
    }
    // QImage equality compares every pixel, so any trace of a style-sheet arrow in the first pass
    // would make the grabs differ.
    QCOMPARE(looks[0], looks[1]);
}

void TestTheme::main_window_theme() {
    auto w = std::make_unique<Main>();
    // The style and palette are read only after Main has been constructed, so the test expects
    // building the main window to install both application-wide.
    QVERIFY(qobject_cast<DarkArrowStyle*>(QApplication::style()));
    QCOMPARE(w->styleSheet(), light_theme_style_sheet());
    const QPalette pal = QApplication::palette();
    const std::pair<QPalette::ColorRole, QRgb> roles[] = {
        {QPalette::Window, 0xedf1f5},         {QPalette::WindowText, 0x0f172a},
        {QPalette::Base, 0xffffff},           {QPalette::AlternateBase, 0xf6f8fa},
        {QPalette::Text, 0x0f172a},           {QPalette::Button, 0xf1f5f9},
        {QPalette::ButtonText, 0x0f172a},     {QPalette::Highlight, 0x2563eb},
        {QPalette::HighlightedText, 0xffffff}};
    // Each role is checked in every group; QColor::rgb carries an alpha of 0xff, hence the mask on
    // the expected value.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto& [role, rgb] : roles)
            QCOMPARE(pal.color(group, role).rgb(), rgb | 0xff000000u);

    // The Help menu sits between the settings and the update check.
    QStringList titles;
    for (QAction* a : w->menuBar()->actions())
        titles << a->text();
    QCOMPARE(titles,
             QStringList({QStringLiteral("文件"), QStringLiteral("工具"), QStringLiteral("设置"),
                          QStringLiteral("帮助"), QStringLiteral("检查更新")}));
    // Index 3 is the Help entry, as fixed by the titles just compared.
    QMenu* help = w->menuBar()->actions().at(3)->menu();
    QVERIFY(help);
    QStringList entries;
    for (QAction* a : help->actions())
        entries << a->text();
    QCOMPARE(entries, QStringList({QStringLiteral("使用说明"), QStringLiteral("关于作者")}));

    // The thread spin box's own buttons stay clear of its text field, so they can be seen.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* spin = w->findChild<ArrowSpinBox*>(QStringLiteral("ThreadsSpin"));
    QVERIFY(spin);
    auto* field = spin->findChild<QLineEdit*>();
    QVERIFY(field);
    // The comparison is strict, so the field's last column must lie left of the first button
    // column.
    QVERIFY2(field->geometry().right() < spin->button_area().left(),
             qPrintable(QStringLiteral("field ends at %1, buttons start at %2")
                            .arg(field->geometry().right())
                            .arg(spin->button_area().left())));
    // chevrons gives the two triangles drawn in the button area; each centroid must be solid arrow
    // colour in the grab.
    const auto [up, down] = ArrowSpinBox::chevrons(spin->button_area());
    const QImage img = spin->grab().toImage();
    for (const QPolygonF& chevron : {up, down}) {
        const QPointF c = (chevron[0] + chevron[1] + chevron[2]) / 3.0;
        QCOMPARE(QColor(img.pixel(c.toPoint())), QColor(ARROW));
    }
}

void TestTheme::images_load_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"icon.ico", "folder.svg", "play.svg", "stop.svg", "log.svg", "add.svg",
                             "remove.svg", "trash.svg", "arrow-up.svg", "arrow-down.svg"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestTheme::images_load() {
    QFETCH(QString, name);
    // A null icon means the name was not found among the bundled images.
    const QIcon ic = icon(name);
    QVERIFY(!ic.isNull());
    // Rendering at 24 x 24 must leave paint, so the file has to decode to something visible.
    QVERIFY(!painted_area(ic.pixmap(24, 24).toImage()).isEmpty());
    // The .ico must carry both a 16 x 16 and a 256 x 256 image so small and large uses do not rely
    // on scaling.
    if (name.endsWith(QLatin1String(".ico"))) // sharp at taskbar and title-bar sizes alike
        QVERIFY(ic.availableSizes().contains(QSize(16, 16)) &&
                ic.availableSizes().contains(QSize(256, 256)));
    // An unknown name must give a null icon rather than a substitute.
    QVERIFY(icon(QStringLiteral("missing-") + name).isNull());
}

MORVANE_TEST_MAIN(TestTheme, QApplication)
#include "test_theme.moc"
