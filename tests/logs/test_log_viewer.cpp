#include "common/batch_harness.h"
#include "common/fake_prompter.h"
#include "common/test_env.h"
#include "common/window_parts.h"
#include "core/platform/paths.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/logs/log_viewer.h"
#include "gui/ui/desktop.h"
#include "gui/ui/exec_picker.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>

using namespace morvane;
using namespace morvane::test;

// The log viewer following a file, and the window opening it for a task.
class TestLogViewer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void follows_a_growing_file();
    void rereads_a_changed_file_data();
    void rereads_a_changed_file();
    void long_file_and_long_line_are_bounded();
    void error_lines_are_red();
    void find_and_copy();
    void attempt_selector();
    void window_opens_a_task_logs();
    void day_log_without_opener_says_so();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    static void write(const QString& path, const QByteArray& bytes, bool append = true);
    static QPlainTextEdit* view(const LogViewer& v) {
        return v.findChild<QPlainTextEdit*>(QStringLiteral("LogView"));
    }
    static QString text(const LogViewer& v) { return view(v)->toPlainText(); }

    std::unique_ptr<QTemporaryDir> dir_;
    FakePrompter prompter_;
    QList<QUrl> opened_;
    bool opener_works_ = true;
};

void TestLogViewer::initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlark"));
    QCoreApplication::setApplicationName(QStringLiteral("Talvique"));
    set_prompter(&prompter_);
    set_desktop_opener([this](const QUrl& u) {
        opened_ << u;
        return opener_works_;
    });
}

void TestLogViewer::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    opened_.clear();
    opener_works_ = true;
}

void TestLogViewer::cleanup() {
    dir_.reset();
}

void TestLogViewer::write(const QString& path, const QByteArray& bytes, bool append) {
    QFile f(path);
    QVERIFY(f.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Lines appear as they are written; a line without its end yet waits for it.
void TestLogViewer::follows_a_growing_file() {
    const QString log = path(QStringLiteral("1-1.log"));
    write(log, "first line\r\nsecond");
    LogViewer v;
    v.set_poll_interval(20);
    v.set_files({log});
    QCOMPARE(text(v), QStringLiteral("first line"));
    write(log, " half\nthird line\n");
    QTRY_COMPARE(text(v), QStringLiteral("first line\nsecond half\nthird line"));
    write(log, "Frame 4 (4 of 10)\n");
    QTRY_COMPARE(text(v), QStringLiteral("first line\nsecond half\nthird line\nFrame 4 (4 of 10)"));
}

void TestLogViewer::rereads_a_changed_file_data() {
    QTest::addColumn<bool>("replace"); // another file under the name, else the same one cut
    QTest::newRow("truncated") << false;
    QTest::newRow("replaced") << true;
}

// A file cut short, or replaced by another under its name (even a longer one), is shown again
// from its start rather than from where the last read ended.
void TestLogViewer::rereads_a_changed_file() {
    QFETCH(bool, replace);
    const QString log = path(QStringLiteral("1-1.log"));
    write(log, "=== Render old.nk ===\nold line one\nold line two\n");
    LogViewer v;
    v.set_poll_interval(20);
    v.set_files({log});
    QCOMPARE(text(v), QStringLiteral("=== Render old.nk ===\nold line one\nold line two"));
    if (replace) {
        const QString other = path(QStringLiteral("other.log"));
        write(other, "=== Render new.nk ===\nnew line one\nnew line two, longer than before\n");
        QVERIFY(QFile::remove(log));
        QVERIFY(QFile::rename(other, log));
        QTRY_COMPARE(text(v), QStringLiteral("=== Render new.nk ===\nnew line one\nnew line "
                                             "two, longer than before"));
    } else {
        write(log, "=== Render cut.nk ===\n", false);
        QTRY_COMPARE(text(v), QStringLiteral("=== Render cut.nk ==="));
        write(log, "after the cut\n");
        QTRY_COMPARE(text(v), QStringLiteral("=== Render cut.nk ===\nafter the cut"));
    }
}

// A file longer than the viewer keeps shows its end, from a whole line; a line longer than a
// log line may be is cut.
void TestLogViewer::long_file_and_long_line_are_bounded() {
    const QString log = path(QStringLiteral("1-1.log"));
    QByteArray big;
    const QByteArray line = QByteArray(99, 'x') + '\n';
    while (big.size() < LogViewer::TAIL_SIZE + 10 * 1024)
        big += line;
    big += "the last line\n";
    big += QByteArray(LogViewer::MAX_LINE * 2, 'y') + '\n';
    write(log, big);
    LogViewer v;
    v.set_files({log});
    QTRY_VERIFY(text(v).contains(QStringLiteral("the last line")));
    QTRY_VERIFY(text(v).endsWith(u'y'));
    const QStringList lines = text(v).split(u'\n');
    QVERIFY(lines.size() < LogViewer::TAIL_SIZE / 100 + 10);
    QCOMPARE(lines.first(), QString(99, u'x')); // never the end of a cut line
    QCOMPARE(int(lines.last().size()), LogViewer::MAX_LINE);
    QVERIFY(v.findChild<QLabel*>(QStringLiteral("LogState"))->text().contains(u"MiB"));
}

// Lines the render's error patterns match, and the program's own "!!!" lines, are red.
void TestLogViewer::error_lines_are_red() {
    const QString log = path(QStringLiteral("1-1.log"));
    write(log, "Loading plugins\n"
               "[ 0:00.10] ERROR: Write1: Node execution error\n"
               "A license for nuke was not found\n"
               "!!! STALLED: no output for 5 s, process group ended\n"
               "Frame 1 (1 of 2)\n");
    LogViewer v;
    v.set_files({log});
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    QList<bool> red;
    for (QTextBlock b = view(v)->document()->begin(); b.isValid(); b = b.next()) {
        const QList<QTextLayout::FormatRange> formats = b.layout()->formats();
        red << (!formats.isEmpty() &&
                formats.first().format.foreground().color() == QColor(0xdc, 0x26, 0x26));
    }
    QCOMPARE(red, (QList<bool>{false, true, true, true, false}));
}

// Next and previous go round the text; text not there says so; copying takes the selection,
// or everything without one.
void TestLogViewer::find_and_copy() {
    const QString log = path(QStringLiteral("1-1.log"));
    write(log, "alpha\nFrame 1\nbeta\nFrame 2\n");
    LogViewer v;
    v.set_files({log});
    auto line_of_cursor = [&] { return view(v)->textCursor().blockNumber(); };
    QVERIFY(v.find_text(QStringLiteral("frame")));
    QCOMPARE(line_of_cursor(), 1);
    QVERIFY(v.find_text(QStringLiteral("frame")));
    QCOMPARE(line_of_cursor(), 3);
    QVERIFY(v.find_text(QStringLiteral("frame"))); // round the end
    QCOMPARE(line_of_cursor(), 1);
    QVERIFY(v.find_text(QStringLiteral("frame"), true)); // back round the start
    QCOMPARE(line_of_cursor(), 3);
    QVERIFY(!v.find_text(QStringLiteral("gamma")));
    QCOMPARE(v.findChild<QLabel*>(QStringLiteral("LogState"))->text(),
             QStringLiteral("未找到：gamma"));

    v.find_text(QStringLiteral("Frame 2"));
    v.findChild<QPushButton*>(QStringLiteral("LogCopy"))->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Frame 2"));
    QTextCursor none = view(v)->textCursor();
    none.clearSelection();
    view(v)->setTextCursor(none);
    v.findChild<QPushButton*>(QStringLiteral("LogCopy"))->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("alpha\nFrame 1\nbeta\nFrame 2"));
}

// The task's attempts, earlier batches' too, by their batch's time, number and frames; a new
// attempt is shown when the newest one was, and left listed when an earlier one is read.
void TestLogViewer::attempt_selector() {
    QDir().mkpath(path(QStringLiteral("20261216-051200-42")));
    QDir().mkpath(path(QStringLiteral("20261216-061500-42")));
    const QString a = path(QStringLiteral("20261216-051200-42/2-1.log"));
    const QString b = path(QStringLiteral("20261216-061500-42/2-1-11-20.log"));
    const QString c = path(QStringLiteral("20261216-061500-42/2-2-11-20.log"));
    write(a, "first batch\n");
    write(b, "second batch\n");
    QCOMPARE(LogViewer::attempt_label(a), QStringLiteral("12-16 05:12:00 · 第1次"));
    QCOMPARE(LogViewer::attempt_label(b), QStringLiteral("12-16 06:15:00 · 第1次 · 帧 11-20"));
    QCOMPARE(LogViewer::attempt_label(path(QStringLiteral("notes.log"))),
             QStringLiteral("notes.log"));

    LogViewer v;
    v.set_files({a, b});
    auto* box = v.findChild<QComboBox*>(QStringLiteral("LogAttempts"));
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(text(v), QStringLiteral("second batch"));
    v.add_file(c); // not there yet: said so, and read once it is
    QCOMPARE(v.current_file(), c);
    QVERIFY(!v.findChild<QLabel*>(QStringLiteral("LogState"))->text().isEmpty());
    write(c, "retry\n");
    v.poll();
    QCOMPARE(text(v), QStringLiteral("retry"));
    QVERIFY(v.findChild<QLabel*>(QStringLiteral("LogState"))->text().isEmpty());
    v.show_file(0);
    QCOMPARE(text(v), QStringLiteral("first batch"));
    v.add_file(path(QStringLiteral("20261216-061500-42/2-3-11-20.log")));
    QCOMPARE(v.current_file(), a);
    QCOMPARE(box->count(), 4);
}

// After a batch in the window, "查看日志" and a double-click on the status cell or the row
// header open the task's attempt log; a row that never rendered says so on the status bar, and
// a double-click on a frame cell still edits it.
void TestLogViewer::window_opens_a_task_logs() {
    open_settings()->clear();
    open_settings()->setValue("retries", 0);
    Main w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    part<ExecLineEdit>(&w, "ExecEdit")->setText(SIM);
    TaskTable* t = table(&w);
    const QString nk = sim_script(path(QStringLiteral("shot.nk")), {});
    t->task_model()->add_files({nk, sim_script(path(QStringLiteral("later.nk")), {})});
    QCOMPARE(tasks(&w)->size(), 2);
    t->task_model()->setData(t->model()->index(0, col::FIRST), QStringLiteral("1"));
    t->task_model()->setData(t->model()->index(0, col::LAST), QStringLiteral("2"));
    t->selectRow(0);
    QVERIFY(context_pick(t, 0, QStringLiteral("仅渲染该任务")));
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_rendering(), 20000);

    auto viewer = [&] { return w.findChild<LogViewer*>(); };
    QVERIFY(!viewer());
    QVERIFY(context_pick(t, 0, QStringLiteral("查看日志")));
    QVERIFY(viewer() && viewer()->isVisible());
    QCOMPARE(int(viewer()->files().size()), 1);
    QVERIFY(
        viewer()->files().first().startsWith(get_default_data_dir() + QStringLiteral("/logs/")));
    QVERIFY(viewer()->files().first().endsWith(QStringLiteral("/1-1.log")));
    QTRY_VERIFY(text(*viewer()).contains(QStringLiteral("=== Render shot.nk")));
    QVERIFY(viewer()->windowTitle().contains(QStringLiteral("shot.nk")));
    viewer()->close();
    QTRY_VERIFY(!viewer());

    const QRect status_cell = t->visualRect(t->model()->index(0, col::STATUS));
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, status_cell.center());
    QVERIFY(viewer() && viewer()->isVisible());
    viewer()->close();
    QTRY_VERIFY(!viewer());
    Q_EMIT t->verticalHeader()->sectionDoubleClicked(0);
    QVERIFY(viewer());
    viewer()->close();
    QTRY_VERIFY(!viewer());

    // The second row has no render yet.
    QVERIFY(context_pick(t, 1, QStringLiteral("查看日志")));
    QVERIFY(!viewer());
    QCOMPARE(w.statusBar()->currentMessage(),
             QStringLiteral("任务2 还没有日志：它在本次运行中尚未渲染"));

    const QRect frame_cell = t->visualRect(t->model()->index(0, col::FIRST));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, frame_cell.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, frame_cell.center());
    QVERIFY(!viewer());
    QTRY_VERIFY(t->indexWidget(t->model()->index(0, col::FIRST)));
}

// "打开日志" with nothing to open the day log says so instead of doing nothing.
void TestLogViewer::day_log_without_opener_says_so() {
    Main w;
    opener_works_ = false;
    menu_action(&w, QStringLiteral("打开日志"))->trigger();
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(w.log_file())});
    QCOMPARE(w.statusBar()->currentMessage(),
             QStringLiteral("无法打开日志文件：没有可打开它的程序"));
}

MORVANE_TEST_MAIN(TestLogViewer, QApplication)
#include "test_log_viewer.moc"
