/*
 * Drives a real main window through its frame under QTest: each test builds a fresh Main, checks
 * its menus, splitter, status meters and log pane, and reads back what it wrote to settings, the
 * autosave file and the day log. initTestCase routes every prompt box into the fake prompter and
 * every desktop open into opened_, so tests assert on what would have been shown or opened without
 * a real dialog. init clears settings and deletes the default autosave before each test, so each
 * window starts bare. Tests that want rows or a history database write them first and only then
 * construct Main.
 */
#include "common/fake_prompter.h"
#include "common/full_disk.h"
#include "common/test_env.h"
#include "common/window_parts.h"
#include "core/batch/launch_settings.h"
#include "core/history/history_store.h"
#include "core/platform/paths.h"
#include "core/settings/settings_store.h"
#include "core/tasks/task_autosave.h"
#include "gui/app/batch_status_bar.h"
#include "gui/app/main_window.h"
#include "gui/tasks/task_table_model.h"
#include "gui/ui/desktop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Returns an empty string when the file cannot be opened, so a missing log reads like an empty one
// and any contains() check on it fails.
QString read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Looks at each top-level bar action and then one level into its menu, returning the first exact
// text match; deeper submenus are not searched and a miss gives nullptr.
QAction* find_action(QMenuBar* bar, const QString& text) {
    for (QAction* top : bar->actions()) {
        if (top->text() == text)
            return top;
        if (QMenu* m = top->menu())
            for (QAction* a : m->actions())
                if (a->text() == text)
                    return a;
    }
    return nullptr;
}

} // namespace

// The window frame: menus, log pane, status bar, restore and save.
class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void first_start();
    void menus();
    void restart_restores_layout();
    void quit_saves_like_close();
    void log_pane_and_file();
    void meters();
    void unwritable_data_folder();
    void first_start_fits_its_size();
    void start_shortcuts_data();
    void start_shortcuts();
    void autosave_on_full_disk();
    void open_paths_adds_like_a_drop();
    void restored_rows_show_their_last_end();

private:
    // Records every box the window raises; tests clear or inspect its boxes list.
    test::FakePrompter prompter_;
    // Every URL the window asked the desktop to open, in order, filled by the opener installed in
    // initTestCase and emptied by init.
    QList<QUrl> opened_;
};

void TestMainWindow::initTestCase() {
    set_prompter(&prompter_);
    // The opener reports success, so the window treats each open as done.
    set_desktop_opener([this](const QUrl& u) {
        opened_ << u;
        return true;
    });
}

// The application identity is set before the settings are cleared and the autosave removed, so
// both act under the same names the window is then built with.
void TestMainWindow::init() {
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlark"));
    QCoreApplication::setApplicationName(QStringLiteral("Talvique"));
    open_settings()->clear();
    QFile::remove(QDir(get_default_data_dir()).filePath("tasks_autosave.json"));
    opened_.clear();
}

// With empty settings the window takes its default 1020x760 size, an empty task list and a
// vertical splitter whose top pane is the task table.
void TestMainWindow::first_start() {
    Main w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Morvane v3.6"));
    QCOMPARE(w.size(), QSize(1020, 760));
    QCOMPARE(tasks(&w)->size(), 0);
    QCOMPARE(part<QSplitter>(&w, "MainSplitter")->orientation(), Qt::Vertical);
    QCOMPARE(part<QSplitter>(&w, "MainSplitter")->widget(0), table(&w));
    QCOMPARE(ad_label(&w)->text(), QStringLiteral("微信公众号：Ostrevan · 淘宝店铺：Ostrevan"));
    QCOMPARE(part<QLabel>(&w, "AuthorLabel")->text(), QStringLiteral("Author：Pellandry"));
    QCOMPARE(part<QProgressBar>(&w, "CpuBar")->format(), QStringLiteral("CPU %p%"));
    QCOMPARE(part<QProgressBar>(&w, "MemBar")->format(), QStringLiteral("MEM %p%"));
    QCOMPARE(progress(&w)->width(), 260);
    QCOMPARE(fixed_nuke_flags(), QStringList{"--cont"});
    // The day's log got its session header.
    QVERIFY(read_file(w.log_file()).contains(QStringLiteral("\n##########  Session ")));
    // Text in single quotes is literal in a QDate format, so only yyyy-MM-dd is replaced by
    // today's date.
    QVERIFY(
        w.log_file().endsWith(QDate::currentDate().toString(u"'batch_render_'yyyy-MM-dd'.log'")));
}

void TestMainWindow::menus() {
    Main w;
    QStringList tops;
    for (QAction* a : w.menuBar()->actions())
        tops << a->text();
    // Only the first three top menus are checked in order, plus the update item as the last entry
    // on the bar; the entries between are left open.
    QCOMPARE(tops.mid(0, 3), (QStringList{"文件", "工具", "设置"}));
    QCOMPARE(tops.last(), QStringLiteral("检查更新"));
    QCOMPARE(find_action(w.menuBar(), "添加任务…")->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(find_action(w.menuBar(), "打开日志")->shortcut(), QKeySequence("Ctrl+L"));
    QCOMPARE(find_action(w.menuBar(), "退出")->shortcut(), QKeySequence("Ctrl+Q"));
    QVERIFY(find_action(w.menuBar(), "格式转换…"));
    QVERIFY(find_action(w.menuBar(), "批量重命名…"));
    QVERIFY(find_action(w.menuBar(), "并行线程数…"));
    // opened_ was emptied by init, so equality with a one-element list proves the open-log action
    // reached the opener exactly once, with the log file as a local-file URL.
    find_action(w.menuBar(), "打开日志")->trigger();
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(w.log_file())});
}

// The first window lives in its own scope so it is destroyed before the second is built. Sizes are
// read back after processEvents instead of reusing the requested ones, since a splitter may adjust
// setSizes({300, 400}) to fit its real height.
void TestMainWindow::restart_restores_layout() {
    QByteArray geometry;
    QList<int> sizes;
    int column_width = 0;
    {
        Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.resize(1300, 900);
        w.move(40, 30);
        part<QSplitter>(&w, "MainSplitter")->setSizes({300, 400});
        table(&w)->setColumnWidth(3, 222);
        QCoreApplication::processEvents();
        sizes = part<QSplitter>(&w, "MainSplitter")->sizes();
        column_width = table(&w)->columnWidth(3);
        // Closing is what must store geometry, window state, splitter and header state and write
        // the autosave; the stored geometry is read right after close for the byte-for-byte
        // compare below.
        QVERIFY(w.close());
        geometry = open_settings()->value("geometry").toByteArray();
    }
    auto s = open_settings();
    for (const char* k : {"geometry", "windowState", "splitter_state", "header_state"})
        QVERIFY2(s->contains(k), k);
    QVERIFY(QFile::exists(QDir(get_default_data_dir()).filePath("tasks_autosave.json")));

    Main again;
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.saveGeometry(), geometry);
    QCOMPARE(part<QSplitter>(&again, "MainSplitter")->sizes(), sizes);
    QCOMPARE(table(&again)->columnWidth(3), column_width);
}

// The quit action must take the same save path as close: the window is hidden, geometry is stored
// and the autosave message reaches the log.
void TestMainWindow::quit_saves_like_close() {
    Main w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    find_action(w.menuBar(), "退出")->trigger();
    QVERIFY(!w.isVisible());
    QVERIFY(open_settings()->contains("geometry"));
    QVERIFY(read_file(w.log_file()).contains(QStringLiteral("任务列表已自动保存")));
    QVERIFY(prompter_.boxes.isEmpty()); // no batch: no question
}

// Messages are kept as plain text: the tags appear literally in the file after an [hh:mm:ss] stamp
// on a line of their own, and in the pane's plain text.
void TestMainWindow::log_pane_and_file() {
    Main w;
    w.log_msg(QStringLiteral("已清空所有任务 <b>not bold</b>"));
    const QString file = read_file(w.log_file());
    QVERIFY(QRegularExpression(
                QStringLiteral(R"(\n\[\d\d:\d\d:\d\d\] 已清空所有任务 <b>not bold</b>\n)"))
                .match(file)
                .hasMatch());
    QVERIFY(log_pane(&w)->toPlainText().contains(QStringLiteral("<b>not bold</b>")));
    // A message UTF-8 cannot hold shows in the pane but is not written.
    w.log_msg(QStringLiteral("broken ") + QChar(0xDC00));
    QVERIFY(log_pane(&w)->toPlainText().contains(QStringLiteral("broken")));
    QVERIFY(!read_file(w.log_file()).contains(QStringLiteral("broken")));

    // The caller owns the menu returned by make_context_menu, hence the unique_ptr; its first
    // action clears the pane and its second opens the log file.
    std::unique_ptr<QMenu> menu(log_pane(&w)->make_context_menu());
    QCOMPARE(menu->actions().size(), 2);
    menu->actions()[1]->trigger();
    QCOMPARE(opened_.last(), QUrl::fromLocalFile(w.log_file()));
    menu->actions()[0]->trigger(); // "清空日志": the pane only
    QVERIFY(log_pane(&w)->toPlainText().isEmpty());
    QVERIFY(read_file(w.log_file()).contains(QStringLiteral("not bold")));
}

void TestMainWindow::meters() {
    Main w;
    // -1 is the value a QProgressBar holds before any setValue.
    QCOMPARE(part<QProgressBar>(&w, "CpuBar")->value(), -1); // nothing until the first reading
    // After two samples the CPU bar must hold a percentage from 0 to 100 and the memory bar one
    // from 1 to 100.
    w.findChild<BatchStatusBar*>()->update_sys();
    w.findChild<BatchStatusBar*>()->update_sys();
    QVERIFY(part<QProgressBar>(&w, "CpuBar")->value() >= 0 &&
            part<QProgressBar>(&w, "CpuBar")->value() <= 100);
    QVERIFY(part<QProgressBar>(&w, "MemBar")->value() > 0 &&
            part<QProgressBar>(&w, "MemBar")->value() <= 100);
}

// Both HOME and XDG_DATA_HOME are pointed below a regular file, so no folder under either can be
// made; the window must still show messages in its pane, get through save_tasks, create no log
// file and close.
void TestMainWindow::unwritable_data_folder() {
    // Neither the data location nor the home fallback can be created.
    QTemporaryDir d;
    const QString blocker = d.filePath("file");
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The old values are kept to be put back once the window's scope has ended.
    const QByteArray home = qgetenv("HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", blocker.toUtf8() + "/home");
    qputenv("XDG_DATA_HOME", blocker.toUtf8() + "/data");
    {
        Main w;
        w.log_msg(QStringLiteral("still shown"));
        w.save_tasks();
        QVERIFY(log_pane(&w)->toPlainText().contains(QStringLiteral("still shown")));
        QVERIFY(!QFile::exists(w.log_file()));
        QVERIFY(w.close());
    }
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", data);
}

void TestMainWindow::first_start_fits_its_size() {
    // The window opens at its size also once shown, on a 1,366 px laptop screen too, with every
    // header text whole.
    Main w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    QCOMPARE(w.size(), QSize(1020, 760));
    // A minimum size hint no wider than 1020 means the layout fits the default width; the failure
    // message prints the actual hint.
    QVERIFY2(w.minimumSizeHint().width() <= 1020,
             qPrintable(QString::number(w.minimumSizeHint().width())));
    auto* header = w.findChild<QFrame*>(QStringLiteral("HeaderFrame"));
    QVERIFY(header);
    // Each visible descendant of the header frame must be at least as wide as its own minimum size
    // hint, which catches cut-off text, and its right edge mapped into window coordinates must
    // stay within the window width.
    for (QWidget* c : header->findChildren<QWidget*>()) {
        if (!c->isVisible())
            continue;
        const QString what = c->metaObject()->className() + QStringLiteral(" ") + c->objectName();
        QVERIFY2(c->width() >= c->minimumSizeHint().width(), qPrintable(what));
        // Inside the window: nothing pushed past the right edge.
        QVERIFY2(c->mapTo(&w, QPoint(c->width(), 0)).x() <= w.width(), qPrintable(what));
    }
}

// Return and keypad Enter must act the same; the plain and Shift variants are told apart by the
// title of the single box each start raises.
void TestMainWindow::start_shortcuts_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("box");
    const QString all = QStringLiteral("任务配置错误");
    const QString selected = QStringLiteral("提示");
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << false << all;
    QTest::newRow("Ctrl+Enter (keypad)") << int(Qt::Key_Enter) << false << all;
    QTest::newRow("Ctrl+Shift+Return") << int(Qt::Key_Return) << true << selected;
    QTest::newRow("Ctrl+Shift+Enter (keypad)") << int(Qt::Key_Enter) << true << selected;
}

void TestMainWindow::start_shortcuts() {
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(QString, box);
    QTemporaryDir d;
    const QString nk = d.filePath("gone.nk");
    QFile f(nk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    Main w;
    table(&w)->task_model()->add_files({nk});
    QVERIFY(QFile::remove(nk)); // a start refuses the row with a box: proof the key started it
    w.show();
    w.activateWindow();
    // Key events go to the active window, so the test waits for activation, and the box list is
    // cleared only afterwards so nothing raised while showing is counted.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    prompter_.boxes.clear();
    Qt::KeyboardModifiers mods = Qt::ControlModifier;
    if (shift)
        mods |= Qt::ShiftModifier;
    // A keypad Enter press carries KeypadModifier, so it is sent with it here too.
    if (key == Qt::Key_Enter)
        mods |= Qt::KeypadModifier;
    QTest::keyClick(&w, Qt::Key(key), mods);
    QCOMPARE(prompter_.boxes.size(), 1);
    QCOMPARE(prompter_.boxes.last().title, box);
}

// A valid autosave is written on a disk that is then filled, with the settings pointing the
// autosave at it. With writes blocked, save_tasks must log a failure and no success, and leave the
// earlier bytes unchanged, so a failed save never truncates the last good list.
void TestMainWindow::autosave_on_full_disk() {
    QTemporaryDir scripts;
    const QString nk = scripts.filePath("shot.nk");
    QFile script(nk);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("Root {\n first_frame 1\n last_frame 10\n}\nWrite {\n name Write1\n}\n");
    script.close();

    test::FullDisk disk;
    QVERIFY(disk.is_valid());
    const QString path = disk.file_path("tasks_autosave.json");
    // One record: the script, first frame 1, last frame 10, node Write1; the window must load it
    // as its single row before the disk fills.
    QVERIFY(write_task_file(path, {{nk, "1", "10", "Write1"}}));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    open_settings()->setValue(QLatin1String(keys::AUTO_SAVE), path);

    Main w;
    QCOMPARE(tasks(&w)->size(), 1);
    QVERIFY(disk.fill());
    {
        // The block lasts only for this scope, so only the save inside it runs while writing is
        // refused.
        const auto block = disk.blocked();
        w.save_tasks();
    }
    const QString pane = log_pane(&w)->toPlainText();
    QVERIFY2(pane.contains(QStringLiteral("任务列表自动保存失败：")), qPrintable(pane));
    QVERIFY(!pane.contains(QStringLiteral("任务列表已自动保存")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), before);
}

// A file is added as named, a folder is searched down through its subfolders for .nk files only,
// so notes.txt is skipped, and a missing path adds nothing. The % in a%1.nk checks that a name
// passes through unchanged.
void TestMainWindow::open_paths_adds_like_a_drop() {
    QTemporaryDir d;
    // Makes any parent folders, then writes a minimal script; false if the open or the write
    // fails.
    const auto make = [&](const QString& name) {
        QDir().mkpath(QFileInfo(d.filePath(name)).path());
        QFile f(d.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write("Root {\n first_frame 1\n}\n") > 0;
    };
    for (const char* n : {"a%1.nk", "shots/b.nk", "shots/deep/c.nk", "shots/notes.txt"})
        QVERIFY(make(QString::fromUtf8(n)));
    Main w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Minimizing before the call checks that opening paths raises the window again.
    w.showMinimized();
    w.open_paths({d.filePath("a%1.nk"), d.filePath("shots"), d.filePath("missing.nk")});
    QStringList rows;
    for (int r = 0; r < tasks(&w)->size(); ++r)
        rows << tasks(&w)->at(r).nk;
    QCOMPARE(rows, (QStringList{d.filePath("a%1.nk"), d.filePath("shots/b.nk"),
                                d.filePath("shots/deep/c.nk")}));
    QCOMPARE(table(&w)->model()->index(0, col::ACTION).data().toString(),
             QStringLiteral("渲染此行")); // row buttons, as for a drop
    QVERIFY(!w.isMinimized());
    QVERIFY(w.isVisible());

    // Nothing named: the window only comes to the front.
    w.showMinimized();
    w.open_paths({});
    QCOMPARE(tasks(&w)->size(), 3);
    QVERIFY(!w.isMinimized());
}

// A row restored from the autosave shows how the same render last ended, greyed, once the
// history has been read after the window opened.
void TestMainWindow::restored_rows_show_their_last_end() {
    QTemporaryDir dir;
    const QString nk = dir.filePath(QStringLiteral("sh010.nk"));
    {
        QFile f(nk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Root {\n first_frame 1\n last_frame 5\n}\nWrite {\n file x.####.exr\n name "
                "Write1\n}\n");
    }
    const QString db = dir.filePath(QStringLiteral("history.sqlite"));
    open_settings()->setValue(QLatin1String(keys::HISTORY_DB), db);
    {
        // The history is written in its own scope and closed before the window exists: one batch
        // holding one task for the same script, range 1-5 and Write1, ended as failed with the
        // given status text.
        HistoryStore s;
        QVERIFY(s.open(db));
        HistoryBatch b;
        b.started = QDateTime::currentDateTimeUtc();
        HistoryTask t;
        // value_or(0) turns a failed insert into id 0 instead of stopping the test; end_task must
        // still succeed.
        t.batch_id = s.add_batch(b).value_or(0);
        t.script = nk;
        t.first = 1;
        t.last = 5;
        t.node = QStringLiteral("Write1");
        t.id = s.add_task(t).value_or(0);
        t.verdict = QStringLiteral("failed");
        t.status = QStringLiteral("失败 · 报错");
        t.ended = b.started;
        QVERIFY(s.end_task(t));
    }
    // The autosave row matches the history task on script, range and node.
    QVERIFY(write_task_file(
        QDir(get_default_data_dir()).filePath("tasks_autosave.json"),
        {{nk, QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("Write1")}}));
    Main w;
    QCOMPARE(tasks(&w)->size(), 1);
    const QModelIndex cell = table(&w)->model()->index(0, col::STATUS);
    // QTRY_COMPARE polls because the history is read after the window opens, so the status cell
    // fills in later; the grey shows as a set foreground role.
    QTRY_COMPARE(cell.data().toString(), QStringLiteral("失败 · 报错"));
    QVERIFY(cell.data(Qt::ForegroundRole).isValid());
    QVERIFY(
        cell.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("上次：失败 · 报错 · ")));
}

MORVANE_TEST_MAIN(TestMainWindow, QApplication)
#include "test_main_window.moc"
