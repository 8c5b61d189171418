/*
 * Checks the rich-text usage and about messages and the message boxes built around them. The two
 * helpers render a rich string through a QTextDocument, so the tests judge the text as a label
 * would lay it out rather than by its markup: one splits the result into lines, the other checks
 * the weight of each character of a found substring. boxes runs over both dialogs and builds each
 * one with and without a parent. closing shows each dialog over an exposed parent and dismisses it
 * either by the OK button or by Escape.
 */
#include "common/test_env.h"
#include "gui/ui/info_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace morvane;

namespace {

// The box's text as the label lays it out: one entry per line.
QStringList shown_lines(const QString& rich) {
    QTextDocument doc;
    doc.setHtml(rich);
    // toPlainText turns each <br> into QChar::LineSeparator and each paragraph break into '\n';
    // mapping the first onto the second before splitting makes both count as line ends, so
    // "<br><br>" yields an empty entry between two lines.
    return doc.toPlainText().split(QChar::LineSeparator).join(u'\n').split(u'\n');
}

// Whether every character of `part` is bold where it appears in the rendered text.
bool shown_bold(const QString& rich, const QString& part) {
    QTextDocument doc;
    doc.setHtml(rich);
    // find returns a null cursor when the text does not occur, which counts as not bold; otherwise
    // only the first occurrence is checked.
    const QTextCursor at = doc.find(part);
    if (at.isNull())
        return false;
    for (int pos = at.selectionStart(); pos < at.selectionEnd(); ++pos) {
        QTextCursor c(&doc);
        // A cursor's charFormat describes the character just before its position, so the cursor is
        // placed one past pos to read the format of pos itself.
        c.setPosition(pos + 1);
        if (c.charFormat().fontWeight() < QFont::Bold)
            return false;
    }
    return true;
}

} // namespace

class TestInfoDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void usage_text();
    void about_text();
    void boxes_data();
    void boxes();
    void closing_data();
    void closing();
};

void TestInfoDialogs::usage_text() {
    const QString text = morvane::usage_text();
    QCOMPARE(text,
             QStringLiteral(
                 "<b>基础用法</b><br>1. 将 <b>NukeX.exe</b> "
                 "或其快捷方式拖入顶部输入框（或点击“浏览…”选择）。<br>2. 将 .nk 脚本 / "
                 "文件夹拖入表格，或使用工具栏「添加任务」批量选择脚本。<br>3. "
                 "在表格中可直接修改起始/结束帧，或在「节点」列选择 / 手动输入写节点。<br>4. "
                 "右键单击某一任务行，可快速：仅渲染该行、移除选中任务、清空所有任务、打开输出目录"
                 "、打开脚本目录、复制脚本完整路径；右键单击表格空白处，可快速清空所有任务。<br>5. "
                 "点击顶部「开始渲染」，在底部状态栏和任务行里可实时查看进度、CPU/MEM 占用。<br>6. "
                 "若勾选“自动关机”，全部任务渲染完成后 60 秒自动关机。<br>7. "
                 "底部日志区域右键可清空日志或直接打开当前日志文件。"));
    const QStringList lines = shown_lines(text);
    // Eight entries means the heading and the seven steps are each separated by exactly one break
    // and nothing trails the last step.
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QStringLiteral("基础用法"));
    for (int i = 1; i <= 7; ++i)
        QVERIFY2(lines[i].startsWith(QStringLiteral("%1. ").arg(i)), qPrintable(lines[i]));
    QVERIFY(shown_bold(text, QStringLiteral("基础用法")));
    QVERIFY(shown_bold(text, QStringLiteral("NukeX.exe")));
    // The bold run ends with the file name, so the words right after it must be normal weight.
    QVERIFY(!shown_bold(text, QStringLiteral("或其快捷方式")));
}

void TestInfoDialogs::about_text() {
    const QString text = morvane::about_text();
    const QStringList lines = shown_lines(text);
    QVERIFY(lines.size() >= 6);
    QCOMPARE(lines[0], QStringLiteral("Morvane v3.6"));
    QCOMPARE(lines[1], QStringLiteral(
                           "免费 Nuke 批量渲染工具。支持多脚本并行/顺序渲染、拖拽添加任务、右键菜单"
                           "快速打开输出目录/脚本目录、托盘提醒、自动关机和在线检查更新。"));
    // An empty third entry means a blank line separates the description from the contact heading.
    QCOMPARE(lines[2], QString());
    QCOMPARE(lines[3], QStringLiteral("作者信息"));
    QVERIFY(shown_bold(text, QStringLiteral("Morvane v3.6")));
    QVERIFY(shown_bold(text, QStringLiteral("作者信息")));
    // A trailing break would add an empty last line and throw off the contact count below.
    QVERIFY(!text.endsWith(QStringLiteral("<br>")));

    // The contact lines follow, one per line, the public account first.
    const QStringList contacts = lines.mid(4);
    // Everything after the heading counts as a contact, so the count must match about_contacts
    // exactly.
    QCOMPARE(contacts.size(), about_contacts().size());
    QCOMPARE(contacts.first(), QStringLiteral("微信公众号：Ostrevan"));
    QVERIFY(contacts.contains(QStringLiteral("淘宝店铺：Ostrevan")));
    // Each contact line has exactly one full-width colon and is shown at normal weight.
    for (const QString& line : contacts)
        QVERIFY2(line.count(QStringLiteral("：")) == 1 && !shown_bold(text, line),
                 qPrintable(line));
}

void TestInfoDialogs::boxes_data() {
    QTest::addColumn<bool>("about");
    QTest::addColumn<QString>("title");
    QTest::newRow("usage") << false << QStringLiteral("使用说明");
    QTest::newRow("about") << true << QStringLiteral("关于软件");
}

void TestInfoDialogs::boxes() {
    QFETCH(bool, about);
    QFETCH(QString, title);
    QWidget parent;
    // Each dialog is built once with a parent and once without, and must report exactly the parent
    // it was given, null included.
    for (QWidget* p : {&parent, static_cast<QWidget*>(nullptr)}) {
        auto box = about ? make_about_dialog(p) : make_usage_dialog(p);
        QCOMPARE(box->parentWidget(), p);
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->textFormat(), Qt::RichText);
        QCOMPARE(box->text(), about ? morvane::about_text() : morvane::usage_text());
        QVERIFY(box->windowModality() != Qt::NonModal);
        // qt_msgbox_label is the object name QMessageBox gives its text label; the box reporting
        // RichText is not enough unless this label renders the markup as well.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::RichText);
    }
}

void TestInfoDialogs::closing_data() {
    QTest::addColumn<bool>("about");
    QTest::addColumn<bool>("by_escape");
    QTest::newRow("usage, OK") << false << false;
    QTest::newRow("usage, Esc") << false << true;
    QTest::newRow("about, OK") << true << false;
    QTest::newRow("about, Esc") << true << true;
}

void TestInfoDialogs::closing() {
    QFETCH(bool, about);
    QFETCH(bool, by_escape);
    QWidget parent;
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    auto box = about ? make_about_dialog(&parent) : make_usage_dialog(&parent);
    box->show();
    // Key and button clicks go to a shown window, so the box must be exposed before either is
    // sent.
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    if (by_escape)
        QTest::keyClick(box.get(), Qt::Key_Escape);
    else
        box->button(QMessageBox::Ok)->click();
    // Closing can complete only after events are processed, so QTRY_VERIFY polls until the box is
    // hidden.
    QTRY_VERIFY(!box->isVisible());
    // With OK as the only button, Escape must close the box as if OK were clicked, so both kinds
    // of rows expect the same clicked button.
    QCOMPARE(box->clickedButton(), box->button(QMessageBox::Ok));
}

MORVANE_TEST_MAIN(TestInfoDialogs, QApplication)
#include "test_info_dialogs.moc"
