/*
 * Qt Test suite that writes a small history database through HistoryStore into a fresh temporary
 * directory before each test, then opens HistoryWindow on it and checks its table views, charts
 * and status text. The helpers find views by object name and read cells through each view's
 * HistoryRowsModel. select() and the QTRY checks spin the event loop until the window stops
 * loading, so every assertion after them sees the reader thread's results. init() must run before
 * each test because every path lives under dir_, and cleanup() drops the whole directory. The last
 * two tests drive TimelineChart and FrameTimesChart directly on built data, with no window.
 */
#include "common/test_env.h"
#include "core/history/history_store.h"
#include "core/tasks/task_list.h"
#include "gui/history/frame_times_chart.h"
#include "gui/history/history_rows_model.h"
#include "gui/history/history_window.h"
#include "gui/history/timeline_chart.h"
#include "gui/logs/log_viewer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

// The history window on a small history file written through the store: its lists and their
// filters, the selection down to a task's attempts and logs, 重新渲染, the files it must refuse,
// and the two pictures' hit tests and aggregation.
class TestHistoryWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void lists_batches_and_follows_the_selection();
    void filters_narrow_batches_and_tasks_data();
    void filters_narrow_batches_and_tasks();
    void rerender_adds_the_selected_tasks();
    void opens_an_attempts_log_or_says_it_is_gone();
    void no_history_file_is_said_and_none_is_made();
    void unusable_file_is_refused_data();
    void unusable_file_is_refused();
    void reads_while_a_writer_holds_the_file();
    void timeline_tooltip_names_the_bar();
    void frame_times_of_many_frames_are_aggregated();

private:
    // Needs init() to have made dir_; the three scripts it writes live here.
    QString script(const QString& name) const { return dir_->filePath(name); }
    // The same path is opened by the store in init() and by every window under test.
    QString db() const { return dir_->filePath(QStringLiteral("history.sqlite")); }
    // findChild searches recursively by object name, and callers dereference the result directly,
    // so each name must match an object name the window sets.
    static QTableView* view(const HistoryWindow& w, const char* name) {
        return w.findChild<QTableView*>(QLatin1String(name));
    }
    static HistoryRowsModel* rows(const HistoryWindow& w, const char* name) {
        // The cast relies on the view's model being the HistoryRowsModel itself, with no proxy in
        // between.
        return static_cast<HistoryRowsModel*>(view(w, name)->model());
    }
    static QString cell(const HistoryWindow& w, const char* name, int row, int column) {
        // Reads the display role as text, so comparisons are against the formatted strings the
        // model shows.
        return rows(w, name)->index(row, column).data().toString();
    }
    // Selects a row; a batch's tasks come from the reader thread, and are waited for.
    static void select(const HistoryWindow& w, const char* name, int row) {
        QTableView* v = view(w, name);
        // Both the selection and the current index are set, so the row is active whichever of the
        // two the window follows.
        v->selectRow(row);
        v->setCurrentIndex(v->model()->index(row, 0));
        // QTRY_VERIFY processes events while it polls, letting the reader thread's queued results
        // arrive before the caller reads.
        QTRY_VERIFY(!w.loading());
    }
    static QStringList shown_scripts(const HistoryWindow& w) {
        // Column 1 holds the script's file name only, e.g. "c.nk" for a task stored with the full
        // temporary path.
        QStringList shown;
        for (int r = 0; r < rows(w, "HistoryTasks")->rowCount(); ++r)
            shown.append(cell(w, "HistoryTasks", r, 1));
        return shown;
    }

    // Held by pointer so each init() gets a new directory; resetting it removes the directory with
    // its contents.
    std::unique_ptr<QTemporaryDir> dir_;
    // Written to disk in init(), unlike gone_log_, which is recorded against an attempt but never
    // created.
    QString kept_log_;
    QString gone_log_;
};

namespace {

// Builds UTC times on a fixed month; at(14, 22, 12) is 22:00:12 on day 14.
QDateTime at(int day, int hour, int second = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, 0), Qt::UTC).addSecs(second);
}

// Ids of a written task and of its last attempt; 0 where the store returned no id.
struct Written {
    qint64 task = 0;
    qint64 attempt = 0;
};

// Records one attempt per entry in logs, where an empty entry means an attempt with no log file,
// each attempt 25 s long and starting 30 s after the previous one, then closes the task; with two
// logs the task ends 60 s after start with elapsed 60.
Written add_task(HistoryStore& s, qint64 batch, int number, const QString& script,
                 const QString& verdict, const QString& reason, const QDateTime& start,
                 const QStringList& logs) {
    HistoryTask t;
    t.batch_id = batch;
    t.number = number;
    t.script = script;
    t.first = 1;
    t.last = 10;
    t.node = QStringLiteral("Write1");
    t.started = start;
    // The id is needed before the attempts are added, since each attempt refers to it through
    // task_id.
    t.id = s.add_task(t).value_or(0);
    Written w{t.id, 0};
    for (int i = 0; i < logs.size(); ++i) {
        HistoryAttempt a;
        a.task_id = t.id;
        a.retry = i;
        a.first = 1;
        a.last = 10;
        a.log_path = logs[i];
        a.started = start.addSecs(30 * i);
        // The attempt's row is created first; its end fields are then filled and written back
        // under the returned id.
        a.id = s.add_attempt(a).value_or(0);
        a.ended = a.started.addSecs(25);
        // Any verdict other than "done" gives exit code 1 and a first error, which the attempts
        // list shows for b.nk's retry.
        a.exit_code = verdict == QLatin1String("done") ? 0 : 1;
        a.first_error =
            verdict == QLatin1String("done") ? QString() : QStringLiteral("ERROR: Read1: no file");
        s.end_attempt(a);
        // Left holding the last attempt's id; a.nk has one attempt, and its frames are attached to
        // it.
        w.attempt = a.id;
    }
    t.verdict = verdict;
    t.reason = reason;
    t.elapsed = 30.0 * logs.size();
    t.ended = start.addSecs(30 * logs.size());
    s.end_task(t);
    return w;
}

} // namespace

void TestHistoryWindow::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // d.nk is deliberately never written, so re-rendering it finds the script gone.
    for (const char* name : {"a.nk", "b.nk", "c.nk"}) {
        QFile f(script(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Each script has a Write node named Write1, the node every task records.
        f.write("Write {\n file /tmp/out.####.exr\n name Write1\n}\n");
    }
    QDir(dir_->path()).mkpath(QStringLiteral("logs/1"));
    kept_log_ = dir_->filePath(QStringLiteral("logs/1/2-1.log"));
    gone_log_ = dir_->filePath(QStringLiteral("logs/1/2-2.log"));
    QFile log(kept_log_);
    QVERIFY(log.open(QIODevice::WriteOnly));
    // Only this log exists; gone_log_ sits in the same folder but is never created.
    log.write("Rendering frame 1 of 10\nERROR: Read1: no file\n");
    log.close();

    // Batch 1 (older): a.nk done with its frames, b.nk failed after a retry whose log is gone.
    // Batch 2 (newer): c.nk done, d.nk failed and its script no longer exists.
    HistoryStore s;
    QVERIFY2(s.open(db()), qPrintable(s.error()));
    HistoryBatch b;
    b.started = at(14, 22);
    b.mode = QStringLiteral("parallel");
    b.engine = QStringLiteral("local");
    b.tasks = 2;
    const qint64 first = s.add_batch(b).value_or(0);
    const Written a = add_task(s, first, 1, script(QStringLiteral("a.nk")), QStringLiteral("done"),
                               QString(), at(14, 22), {QString()});
    for (int n = 1; n <= 8; ++n) { // frames 9 and 10 never came
        HistoryFrame f;
        f.task_id = a.task;
        f.attempt_id = a.attempt;
        f.number = n;
        // Frames 1 to 4 report at 2, 4, 6 and 8 s, and frames 5 to 8 at 20, 22, 24 and 26 s, so
        // frame 5 comes 12 s after frame 4 while every other gap is 2 s.
        f.reported = at(14, 22, 2 * n + (n >= 5 ? 10 : 0));
        s.add_frame(f);
    }
    add_task(s, first, 2, script(QStringLiteral("b.nk")), QStringLiteral("failed"),
             QStringLiteral("missing"), at(14, 22), {kept_log_, gone_log_});
    // end_batch finds the row by id; reusing b keeps its start, mode and engine.
    b.id = first;
    b.ended = at(14, 23);
    b.done = 1;
    b.failed = 1;
    b.seconds = 3600;
    QVERIFY(s.end_batch(b));
    // Cleared so the second batch carries none of the first batch's id, end time or counts.
    b = HistoryBatch();
    b.started = at(15, 22);
    b.mode = QStringLiteral("parallel");
    b.engine = QStringLiteral("local");
    b.tasks = 2;
    const qint64 second = s.add_batch(b).value_or(0);
    add_task(s, second, 1, script(QStringLiteral("c.nk")), QStringLiteral("done"), QString(),
             at(15, 22), {QString()});
    add_task(s, second, 2, script(QStringLiteral("d.nk")), QStringLiteral("failed"),
             QStringLiteral("render"), at(15, 22), {QString()});
    b.id = second;
    b.ended = at(15, 23);
    b.done = 1;
    b.failed = 1;
    QVERIFY(s.end_batch(b));
}

void TestHistoryWindow::cleanup() {
    dir_.reset();
}

void TestHistoryWindow::lists_batches_and_follows_the_selection() {
    TaskList tasks;
    HistoryWindow w(db(), tasks);
    // The constructor loads in the background, so nothing is read until loading stops.
    QTRY_VERIFY(!w.loading());
    w.show();
    // Newest first, the newest selected with its tasks.
    QCOMPARE(rows(w, "HistoryBatches")->rowCount(), 2);
    QCOMPARE(cell(w, "HistoryBatches", 0, 1), QStringLiteral("2"));
    QCOMPARE(cell(w, "HistoryBatches", 0, 2), QStringLiteral("1"));
    // Column 0 is compared as text, which works because the later start sorts higher as a string.
    QVERIFY(cell(w, "HistoryBatches", 0, 0) > cell(w, "HistoryBatches", 1, 0));
    QCOMPARE(cell(w, "HistoryTasks", 0, 1), QStringLiteral("c.nk"));
    QCOMPARE(cell(w, "HistoryTasks", 1, 1), QStringLiteral("d.nk"));
    // Columns 4 and 5 show display words for the stored verdict and reason rather than the raw
    // "failed" and "render".
    QCOMPARE(cell(w, "HistoryTasks", 1, 4), QStringLiteral("失败"));
    QCOMPARE(cell(w, "HistoryTasks", 1, 5), QStringLiteral("渲染失败"));

    // The older batch: its tasks, its timeline, the first task's frame times.
    select(w, "HistoryBatches", 1);
    QCOMPARE(rows(w, "HistoryTasks")->rowCount(), 2);
    QCOMPARE(cell(w, "HistoryTasks", 0, 4), QStringLiteral("完成"));
    QCOMPARE(cell(w, "HistoryTasks", 1, 5), QStringLiteral("缺帧"));
    QCOMPARE(cell(w, "HistoryTasks", 1, 2), QStringLiteral("1-10"));
    auto* timeline = w.findChild<TimelineChart*>(QStringLiteral("HistoryTimeline"));
    // Bars come from attempts: a.nk has one and b.nk two, over two lanes.
    QCOMPARE(timeline->data().bars.size(), 3); // a's attempt, b's first attempt and its retry
    QCOMPARE(timeline->data().lanes.size(), 2);
    auto* frames = w.findChild<FrameTimesChart*>(QStringLiteral("HistoryFrameTimes"));
    QCOMPARE(frames->data().frames.size(), 8);
    // The task covers frames 1 to 10 and only 1 to 8 were reported, so 2 are missing.
    QCOMPARE(frames->data().missing_count(), 2);
    QCOMPARE(frames->data().frames[4].slow, true); // frame 5 took 12 s where the others took 2

    // A task's attempts with their logs.
    select(w, "HistoryTasks", 1);
    QCOMPARE(rows(w, "HistoryAttempts")->rowCount(), 2);
    // Retry 0 is labelled as the first attempt and retry 1 as a retry.
    QCOMPARE(cell(w, "HistoryAttempts", 0, 0), QStringLiteral("第 1 次"));
    QCOMPARE(cell(w, "HistoryAttempts", 1, 0), QStringLiteral("重试 1"));
    QCOMPARE(cell(w, "HistoryAttempts", 0, 6), QStringLiteral("2-1.log"));
    // The gone log is shown as a placeholder instead of its file name.
    QCOMPARE(cell(w, "HistoryAttempts", 1, 6), QStringLiteral("（文件已不存在）"));
    QCOMPARE(cell(w, "HistoryAttempts", 1, 4), QStringLiteral("1"));
    QVERIFY(frames->data().frames.isEmpty());
    QCOMPARE(frames->data().missing_count(), 10);

    // A reload keeps the batch in view, and finds a batch recorded since.
    {
        // A second store writes a new batch while the window is open; the scope closes it before
        // the reload.
        HistoryStore s;
        QVERIFY(s.open(db()));
        HistoryBatch b;
        b.started = at(16, 1);
        QVERIFY(s.add_batch(b));
    }
    w.reload();
    QTRY_VERIFY(!w.loading());
    QCOMPARE(rows(w, "HistoryBatches")->rowCount(), 3);
    // The older batch was row 1; the new batch is the newest and sorts first, so the same batch is
    // now row 2 and still current, with its tasks still shown.
    QCOMPARE(view(w, "HistoryBatches")->currentIndex().row(), 2);
    QCOMPARE(shown_scripts(w), QStringList({"a.nk", "b.nk"}));
}

void TestHistoryWindow::filters_narrow_batches_and_tasks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("failed_only");
    QTest::addColumn<int>("batches");
    QTest::addColumn<QStringList>("tasks"); // of the batch shown first
    QTest::newRow("all") << QString() << false << 2 << QStringList{"c.nk", "d.nk"};
    QTest::newRow("failed only") << QString() << true << 2 << QStringList{"d.nk"};
    // Matching ignores case and finds the name inside the full path, leaving only the older batch.
    QTest::newRow("script text, any case") << "B.NK" << false << 1 << QStringList{"b.nk"};
    // A batch that holds the script and a failure elsewhere: listed, with none of its tasks.
    QTest::newRow("script text and failed") << "a.nk" << true << 1 << QStringList{};
    QTest::newRow("no match") << "zzz" << false << 0 << QStringList{};
}

void TestHistoryWindow::filters_narrow_batches_and_tasks() {
    QFETCH(QString, text);
    QFETCH(bool, failed_only);
    QFETCH(int, batches);
    QFETCH(QStringList, tasks);
    TaskList list;
    HistoryWindow w(db(), list);
    QTRY_VERIFY(!w.loading());
    // Index 1 of the result filter keeps failed tasks only.
    w.findChild<QComboBox*>(QStringLiteral("HistoryResultFilter"))
        ->setCurrentIndex(failed_only ? 1 : 0);
    w.findChild<QLineEdit*>(QStringLiteral("HistoryScriptFilter"))->setText(text);
    // Typing waits a moment before it reads again.
    QTRY_COMPARE(rows(w, "HistoryBatches")->rowCount(), batches);
    QTRY_COMPARE(shown_scripts(w), tasks);
    QTRY_VERIFY(!w.loading());
    if (batches == 0)
        QCOMPARE(w.state_text(), QStringLiteral("没有符合条件的批次"));
}

void TestHistoryWindow::rerender_adds_the_selected_tasks() {
    TaskList list;
    HistoryWindow w(db(), list);
    QTRY_VERIFY(!w.loading());
    // Records each rows_added emission with the number of rows added.
    QSignalSpy added(&w, &HistoryWindow::rows_added);
    // Nothing selected: nothing added, and it says what to do.
    view(w, "HistoryTasks")->clearSelection();
    // Returns the number of tasks added to the list.
    QCOMPARE(w.rerender_selected(), 0);
    QCOMPARE(list.size(), 0);
    QVERIFY(w.state_text().contains(QStringLiteral("先选中")));

    // Both tasks of the newest batch: d.nk is gone, c.nk comes back with its range and node.
    view(w, "HistoryTasks")->selectAll();
    // Only c.nk is added because d.nk is not on disk, and the status text reports both counts.
    QCOMPARE(w.rerender_selected(), 1);
    QCOMPARE(list.size(), 1);
    // Both paths are normalised before comparing, so separator and dot differences do not matter.
    QCOMPARE(QDir::cleanPath(list.at(0).nk), QDir::cleanPath(script(QStringLiteral("c.nk"))));
    // The task list keeps the frame range as strings.
    QCOMPARE(list.at(0).first, QStringLiteral("1"));
    QCOMPARE(list.at(0).last, QStringLiteral("10"));
    QCOMPARE(list.at(0).node_name(), QStringLiteral("Write1"));
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).toInt(), 1);
    QCOMPARE(w.state_text(), QStringLiteral("已将 1 个任务加入队列，1 个脚本已不存在，未加入"));

    // The older batch's two: both still there, added in their order in one go.
    select(w, "HistoryBatches", 1);
    view(w, "HistoryTasks")->selectAll();
    // Created after the first re-render so it counts only this call; a single emission for two
    // rows shows one insertion.
    QSignalSpy inserted(&list, &TaskList::inserted);
    QCOMPARE(w.rerender_selected(), 2);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(list.size(), 3);
    // New rows are appended after the existing c.nk row, in the tasks' listed order.
    QVERIFY(list.at(1).nk.endsWith(QStringLiteral("a.nk")));
    QVERIFY(list.at(2).nk.endsWith(QStringLiteral("b.nk")));
    QCOMPARE(w.state_text(), QStringLiteral("已将 2 个任务加入队列"));
}

void TestHistoryWindow::opens_an_attempts_log_or_says_it_is_gone() {
    TaskList list;
    HistoryWindow w(db(), list);
    QTRY_VERIFY(!w.loading());
    // Older batch, then b.nk, then its first attempt, whose log exists.
    select(w, "HistoryBatches", 1);
    select(w, "HistoryTasks", 1);
    select(w, "HistoryAttempts", 0);
    w.open_selected_log();
    // The viewer exists only once a log has been opened.
    QVERIFY(w.log_viewer());
    QCOMPARE(w.log_viewer()->current_file(), kept_log_);
    // The viewer lists only the task's log files that still exist.
    QCOMPARE(w.log_viewer()->files(), QStringList{kept_log_}); // the gone one is not listed

    select(w, "HistoryAttempts", 1);
    w.open_selected_log();
    QVERIFY(w.state_text().startsWith(QStringLiteral("日志文件已不存在：")));
    // The missing path is shown with native separators.
    QVERIFY(w.state_text().contains(QDir::toNativeSeparators(gone_log_)));

    // A task whose attempt recorded no log file.
    select(w, "HistoryTasks", 0);
    w.open_selected_log();
    QCOMPARE(w.state_text(), QStringLiteral("这次尝试没有记录日志文件"));
}

void TestHistoryWindow::no_history_file_is_said_and_none_is_made() {
    // Neither this file nor its folder exists.
    const QString path = dir_->filePath(QStringLiteral("none/history.sqlite"));
    TaskList list;
    HistoryWindow w(path, list);
    QVERIFY2(w.state_text().startsWith(QStringLiteral("还没有历史记录")),
             qPrintable(w.state_text()));
    QCOMPARE(rows(w, "HistoryBatches")->rowCount(), 0);
    // Opening must create neither the database nor its folder.
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QDir(dir_->filePath(QStringLiteral("none"))).exists());
}

void TestHistoryWindow::unusable_file_is_refused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("not a database") << "garbage"
                                    << "历史记录文件已损坏或不是数据库";
    QTest::newRow("newer version") << "newer"
                                   << "历史记录文件来自更新的版本";
    QTest::newRow("a folder") << "folder"
                              << "历史记录文件不是普通文件";
    // An empty file reads as having no history, like a missing one.
    QTest::newRow("an empty file") << "empty"
                                   << "还没有历史记录";
}

void TestHistoryWindow::unusable_file_is_refused() {
    QFETCH(QString, kind);
    QFETCH(QString, said);
    // Kept apart from db() so the fixture's database stays untouched.
    const QString path = dir_->filePath(QStringLiteral("other.sqlite"));
    QByteArray before;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("newer")) {
        QVERIFY(QFile::copy(db(), path));
        {
            // A separately named connection; the inner scope destroys this handle before
            // removeDatabase is called, which Qt needs to remove the connection cleanly.
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "raw");
            raw.setDatabaseName(path);
            QVERIFY(raw.open());
            // Raising the stored schema version makes the file look written by a newer version.
            QVERIFY(QSqlQuery(raw).exec(QStringLiteral("UPDATE schema_version SET version = 99")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("garbage"))
            f.write(QByteArray(4096, 'x'));
    }
    // The bytes are kept before opening so the check below can prove reading changed nothing; the
    // folder case has none to keep.
    if (QFileInfo(path).isFile()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }
    TaskList list;
    HistoryWindow w(path, list);
    QVERIFY2(w.state_text().startsWith(said), qPrintable(w.state_text()));
    QCOMPARE(rows(w, "HistoryBatches")->rowCount(), 0);
    // Reading leaves the file as it was.
    if (QFileInfo(path).isFile()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
}

void TestHistoryWindow::reads_while_a_writer_holds_the_file() {
    HistoryStore writer;
    QVERIFY(writer.open(db()));
    // Holds an open transaction with an uncommitted batch while the window reads.
    QVERIFY(writer.begin());
    HistoryBatch b;
    b.started = at(16, 1);
    QVERIFY(writer.add_batch(b));
    TaskList list;
    QElapsedTimer t;
    t.start();
    HistoryWindow w(db(), list);
    QTRY_VERIFY(!w.loading());
    // The reader sees the last commit at once, without waiting for the writer.
    QVERIFY(t.elapsed() < HistoryStore::BUSY_TIMEOUT_MS / 2);
    // Only the two committed batches are visible.
    QCOMPARE(rows(w, "HistoryBatches")->rowCount(), 2);
    QVERIFY(writer.commit());
    w.reload();
    QTRY_VERIFY(!w.loading());
    // After the commit and a reload, the third batch appears.
    QCOMPARE(rows(w, "HistoryBatches")->rowCount(), 3);
}

void TestHistoryWindow::timeline_tooltip_names_the_bar() {
    TimelineChart chart;
    chart.resize(800, 300);
    // 500 tasks of 10 s each over 8 workers, one of them failed.
    QList<HistoryTask> tasks;
    // No attempts are given, so the bars come from the tasks' own times.
    QList<HistoryAttempt> attempts;
    for (int i = 0; i < 500; ++i) {
        HistoryTask t;
        t.id = i + 1;
        t.number = i + 1;
        t.script = QStringLiteral("/shots/shot%1.nk").arg(i + 1);
        t.first = 1001;
        t.last = 1010;
        t.verdict = i == 37 ? QStringLiteral("failed") : QStringLiteral("done");
        t.reason = i == 37 ? QStringLiteral("stalled") : QString();
        // Every 8 tasks share a start, 10 s after the previous group, filling 8 lanes; task index
        // 37 is in group 4 and starts at 40 s.
        t.started = at(15, 22, (i / 8) * 10);
        t.ended = t.started.addSecs(10);
        tasks.append(t);
    }
    chart.set_data(build_timeline(tasks, attempts));
    QCOMPARE(chart.data().lanes.size(), 8);
    // Bar 37 is task index 37, which has number 38 and is the one failed task.
    const QRectF bar = chart.bar_rect(37);
    QCOMPARE(chart.bar_at(bar.center().toPoint()), 37);
    const QString tip = chart.tip_at(bar.center().toPoint());
    // The tip names the task by number and by file name, without its folder.
    QVERIFY2(tip.contains(QStringLiteral("任务38 · shot38.nk")), qPrintable(tip));
    QVERIFY(tip.contains(QStringLiteral("帧：1001-1010")));
    QVERIFY(tip.contains(QStringLiteral("失败（长时间无输出）")));
    QVERIFY(tip.contains(QStringLiteral("用时：10.0s")));
    // The left edge holds lane labels, where no bar is hit.
    QVERIFY(chart.tip_at(QPoint(2, 2)).isEmpty()); // the lane labels
    QPixmap picture(chart.size());
    // Renders 500 bars into a pixmap.
    chart.render(&picture); // paints without a fault at this density
}

void TestHistoryWindow::frame_times_of_many_frames_are_aggregated() {
    FrameTimesChart chart;
    // LEFT is the chart's left offset before the plot starts.
    chart.resize(FrameTimesChart::LEFT + 12 + 500, 240); // a plot 500 pixels wide
    QList<HistoryFrame> frames;
    for (int n = 1; n <= 10000; ++n) {
        // Frames 4001 to 4100 are skipped, leaving 100 missing.
        if (n >= 4001 && n <= 4100)
            continue; // never reported
        HistoryFrame f;
        f.task_id = 1;
        f.attempt_id = 1;
        f.number = n;
        f.reported = at(15, 22).addSecs(n);
        // Every frame takes 1 s except frame 7777.
        f.took = n == 7777 ? 10.0 : 1.0;
        frames.append(f);
    }
    chart.set_data(frame_times(frames, 1, 10000));
    // 10000 frames over 500 columns give 20 frames per column.
    const QList<FrameTimesChart::Column> cols = chart.columns(500);
    QCOMPARE(cols.size(), 500);
    long long reported = 0;
    long long missing = 0;
    QList<int> slow;
    for (int c = 0; c < cols.size(); ++c) {
        QCOMPARE(cols[c].last - cols[c].first + 1, 20);
        reported += cols[c].reported;
        missing += cols[c].missing;
        if (cols[c].slow)
            slow.append(c);
    }
    // 10000 frames minus the 100 skipped leaves 9900 reported.
    QCOMPARE(reported, 9900);
    QCOMPARE(missing, 100);
    // 7777 / 20 is 388, and column 388 covers frames 7761 to 7780.
    QCOMPARE(slow, QList<int>{7777 / 20}); // frame 7777 took 10 s where the others took 1
    // Columns are one pixel wide, so x = LEFT + 388 lands on column 388.
    const QString tip = chart.tip_at(QPoint(FrameTimesChart::LEFT + 388, 100));
    QVERIFY2(tip.contains(QStringLiteral("帧 7761-7780")), qPrintable(tip));
    QVERIFY(tip.contains(QStringLiteral("最长 10.0 秒")));
    QPixmap picture(chart.size());
    chart.render(&picture);

    // One frame: a bar of its own with its own words.
    HistoryFrame one;
    one.task_id = 1;
    one.number = 5;
    one.reported = at(15, 22);
    one.took = 3.5;
    // A one-frame range makes one column.
    chart.set_data(frame_times({one}, 5, 5));
    QCOMPARE(chart.columns(500).size(), 1);
    // The point in the middle of the plot hits that one column, and the tip gives the frame's time
    // with two decimals.
    QCOMPARE(chart.tip_at(QPoint(FrameTimesChart::LEFT + 250, 100)),
             QStringLiteral("帧 5：3.50 秒（Nuke 报告）"));
}

MORVANE_TEST_MAIN(TestHistoryWindow, QApplication)
#include "test_history_window.moc"
