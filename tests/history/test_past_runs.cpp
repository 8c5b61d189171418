/*
 * Checks that PastRuns, given the task list and a history database path, finds each row's latest
 * recorded end, and that TaskTableModel, once handed it through set_past_runs, shows that end in
 * the status column. init writes a fresh SQLite history with ends for a, b, c and e, adds five
 * rows a to e, and builds a PastRuns over the same path. look_up sends every row id and waits for
 * looked_up, whose first argument is the number of rows matched. The tests then read the status
 * cell's roles, and check that running, editing or re-running a row drops its past end.
 */
#include "common/test_env.h"
#include "core/history/history_store.h"
#include "core/history/past_runs.h"
#include "core/tasks/task_list.h"
#include "gui/tasks/task_table_model.h"

#include <QApplication>
#include <QColor>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

// Rows restored after a restart show how they last ended, from the history, greyed with the
// end's date in the tooltip, until they run again or change.
class TestPastRuns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void restored_rows_show_their_last_end_data();
    void restored_rows_show_their_last_end();
    void last_end_goes_when_the_row_runs_or_changes();
    void row_changed_during_the_look_up_keeps_its_look();
    void missing_history_leaves_the_rows_alone();

private:
    // Rows for a.nk … e.nk over 1-10 with Write1, and a model over them.
    void add_rows();
    // Looks the rows up and waits for the answers; the number of rows given an end.
    int look_up(const QString& path);
    // Reads one status-column cell in the given role, display text by default.
    QVariant status(int row, int role = Qt::DisplayRole) const {
        return model_->data(model_->index(row, col::STATUS), role);
    }

    // A new directory for each test, so every test's history database starts empty.
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    // The end time most records share; the expected tooltip shows it in local time.
    QDateTime ended_;
    std::unique_ptr<TaskList> tasks_;
    std::unique_ptr<TaskTableModel> model_;
    // look_up replaces this when given another path, and points the model at the new one.
    std::unique_ptr<PastRuns> past_;
};

namespace {

// Holds an escape character and 200 repeated characters, so the shown status must be cleaned and
// cut short.
const QString LONG_TEXT = QStringLiteral("失败\x1b[31m · ") + QString(200, u'长');

// Stores one finished task: a batch begun 600 seconds before the end, then a task on frames 1-10
// of Write1, then its end with the verdict, status text and time.
void record(HistoryStore& s, const QString& script, const QString& verdict, const QString& status,
            const QDateTime& ended) {
    HistoryBatch b;
    b.started = ended.addSecs(-600);
    HistoryTask t;
    t.batch_id = s.add_batch(b).value_or(0);
    t.script = script;
    t.first = 1;
    t.last = 10;
    t.node = QStringLiteral("Write1");
    // The id from add_task is what end_task uses to find the stored task; a failed add leaves it
    // at 0.
    t.id = s.add_task(t).value_or(0);
    t.verdict = verdict;
    t.status = status;
    t.ended = ended;
    QVERIFY(s.end_task(t));
}

} // namespace

void TestPastRuns::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    path_ = dir_->filePath(QStringLiteral("history.sqlite"));
    // A fixed UTC time keeps the expected tooltip date reproducible after conversion to local
    // time.
    ended_ = QDateTime(QDate(2026, 12, 15), QTime(23, 10), Qt::UTC);
    HistoryStore s;
    QVERIFY(s.open(path_));
    // An older failure for a.nk that the later done must outrank; d.nk gets no record at all.
    record(s, QStringLiteral("/shots/a.nk"), "failed", "失败", ended_.addDays(-1));
    record(s, QStringLiteral("/shots/a.nk"), "done", "完成", ended_); // the latest end wins
    record(s, QStringLiteral("/shots/b.nk"), "failed", "失败 · 缺帧 2", ended_);
    record(s, QStringLiteral("/shots/c.nk"), "cancelled", "已取消", ended_);
    record(s, QStringLiteral("/shots/e.nk"), "failed", LONG_TEXT, ended_);
    tasks_ = std::make_unique<TaskList>();
    model_ = std::make_unique<TaskTableModel>(*tasks_);
    add_rows();
    // Built after the rows exist; the model reads past ends through the pointer it is given.
    past_ = std::make_unique<PastRuns>(*tasks_, path_);
    model_->set_past_runs(past_.get());
}

void TestPastRuns::add_rows() {
    QList<Task> rows;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        Task t;
        t.nk = QStringLiteral("/shots/%1.nk").arg(QLatin1String(name));
        t.first = QStringLiteral("1");
        t.last = QStringLiteral("10");
        t.nodes = {QStringLiteral("Write1"), QStringLiteral("Write2")};
        t.node = 0;
        rows.append(t);
    }
    tasks_->append(rows);
}

// Returns the count of rows given an end, or -1 when no answer comes within 10 seconds.
int TestPastRuns::look_up(const QString& path) {
    if (path != path_) {
        past_ = std::make_unique<PastRuns>(*tasks_, path);
        model_->set_past_runs(past_.get());
    }
    // The spy is made before the call so an answer that comes quickly is still caught.
    QSignalSpy done(past_.get(), &PastRuns::looked_up);
    QList<TaskId> ids;
    for (int r = 0; r < tasks_->size(); ++r)
        ids << tasks_->id_at(r);
    past_->look_up(ids);
    if (!done.wait(10000))
        return -1;
    return done[0][0].toInt();
}

void TestPastRuns::restored_rows_show_their_last_end_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("done") << 0 << "完成";
    QTest::newRow("failed") << 1 << "失败 · 缺帧 2";
    QTest::newRow("cancelled") << 2 << "已取消";
    // d.nk has no record, so an empty text here means the row keeps its plain waiting look.
    QTest::newRow("never rendered") << 3 << "";
    // Cut to one short line without its control characters.
    QTest::newRow("long text from the file")
        << 4 << QStringLiteral("失败 [31m · ") + QString(PastRuns::MAX_TEXT - 11, u'长') + u'…';
}

void TestPastRuns::restored_rows_show_their_last_end() {
    QFETCH(int, row);
    QFETCH(QString, text);
    // Four of the five rows have a record: a, b, c and e, but not d.
    QCOMPARE(look_up(path_), 4);
    if (text.isEmpty()) {
        QCOMPARE(status(row).toString(), QStringLiteral("等待"));
        QVERIFY(!status(row, Qt::ForegroundRole).isValid());
        QVERIFY(!status(row, Qt::ToolTipRole).isValid());
        return;
    }
    QCOMPARE(status(row).toString(), text);
    // Restored ends are painted in this grey.
    QCOMPARE(status(row, Qt::ForegroundRole).value<QColor>(), QColor(0x8c, 0x8c, 0x8c));
    // Expected tooltip: the same status text, then the end's time in local time to the minute.
    QCOMPARE(status(row, Qt::ToolTipRole).toString(),
             QStringLiteral("上次：%1 · %2")
                 .arg(text, ended_.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    // Only the text colour changes; the background stays unset.
    QVERIFY(!status(row, Qt::BackgroundRole).isValid());
}

// A batch that takes the row (and resets it to waiting) clears the past end for good, and so
// does a new range or node: the record no longer speaks of this render.
void TestPastRuns::last_end_goes_when_the_row_runs_or_changes() {
    QCOMPARE(look_up(path_), 4);
    QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
    // Resetting row 0 to waiting must drop its past end at once.
    tasks_->set_run_state(0, TaskStatus::waiting(), false, std::nullopt);
    QCOMPARE(status(0).toString(), QStringLiteral("等待"));
    QVERIFY(!status(0, Qt::ForegroundRole).isValid());
    QVERIFY(!changed.isEmpty()); // the cell is painted again
    // Running it to done and back to waiting must not bring the old end back.
    tasks_->set_run_state(0, TaskStatus::done(), true, 12.0);
    tasks_->set_run_state(0, TaskStatus::waiting(), false, std::nullopt);
    QCOMPARE(status(0).toString(), QStringLiteral("等待"));

    changed.clear();
    tasks_->set_first(1, QStringLiteral("2"));
    QVERIFY(!past_->at(1));
    QCOMPARE(changed.count(), 2); // the frames, then the status cell
    // Choosing node index 1, Write2, counts as a change of the row too.
    tasks_->set_node(2, 1);
    QVERIFY(!past_->at(2));
    // A running status also removes the past end of row 4.
    tasks_->set_status(4, TaskStatus::running(StageReport{}));
    QVERIFY(!past_->at(4));
}

// Asks about rows 0 and 1 only, then changes row 1 before the answer can arrive.
void TestPastRuns::row_changed_during_the_look_up_keeps_its_look() {
    QSignalSpy done(past_.get(), &PastRuns::looked_up);
    past_->look_up({tasks_->id_at(0), tasks_->id_at(1)});
    tasks_->set_last(1, QStringLiteral("20")); // before the answers arrive
    QVERIFY(done.wait(10000));
    // Only row 0 is counted, since row 1 changed after it was asked about.
    QCOMPARE(done[0][0].toInt(), 1);
    QVERIFY(past_->at(0));
    QVERIFY(!past_->at(1));
}

void TestPastRuns::missing_history_leaves_the_rows_alone() {
    const QString missing = dir_->filePath(QStringLiteral("none.sqlite"));
    // A database that does not exist gives no matches.
    QCOMPARE(look_up(missing), 0);
    // Looking up must not create the history file.
    QVERIFY(!QFileInfo::exists(missing));
    for (int r = 0; r < tasks_->size(); ++r)
        QCOMPARE(status(r).toString(), QStringLiteral("等待"));
}

MORVANE_TEST_MAIN(TestPastRuns, QApplication)
#include "test_past_runs.moc"
