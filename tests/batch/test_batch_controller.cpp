/*
 * Drives whole batches through BatchController with the Nuke simulator and no window. Each test
 * builds rows from simulator scripts in a fresh temporary folder, starts the controller with a row
 * list, a scope and settings, then waits on Qt signals or the harness's counters until the batch
 * is idle. The simulator records its calls into the file named by NUKE_SIM_ARGS_FILE, which init
 * sets per test and cleanup clears, so the call order, or the lack of any call, can be checked.
 * Table-driven cases cover run order, the parallel peak, outcomes and start refusals; the other
 * tests cover stop, report order and burst counting.
 */
#include "common/batch_harness.h"
#include "common/test_env.h"
#include "core/batch/batch_messages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

using namespace morvane;
using namespace morvane::test;

namespace {

// A row of a scenario: "name first-last sim;sim;…".
struct Row {
    // Script file name, created inside the test's temporary folder.
    QString name;
    // First and last are kept as text so a refusal case can put a non-number such as "abc", or an
    // overlong range, into the row.
    QString first;
    QString last;
    // Simulator directives handed to sim_script, one per entry.
    QStringList sim;
};

} // namespace

// Registered so QTest data columns and QFETCH can carry these types.
Q_DECLARE_METATYPE(Row)
Q_DECLARE_METATYPE(QList<Row>)
Q_DECLARE_METATYPE(RenderMode)
Q_DECLARE_METATYPE(RunScope)
Q_DECLARE_METATYPE(LaunchProblem)
using Kinds = QList<TaskStatus::Kind>;
using Statuses = QList<TaskStatus>;
// Short names for the kinds compared row by row in batches().
constexpr auto WAITING = TaskStatus::Kind::Waiting;
constexpr auto DONE = TaskStatus::Kind::Done;
constexpr auto FAILED = TaskStatus::Kind::Failed;

// Whole batches through the batch controller, without a window: which rows run and in what
// order, how each ends, the count, the refusals and the stop, and the order of its reports.
class TestBatchController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void batches_data();
    void batches();
    void refusals_data();
    void refusals();
    void stop_cancels_what_has_not_ended();
    void reports_come_in_order();
    void burst_frames_counted_one_by_one();

private:
    QString script(const QString& name, const QStringList& sim);
    void add(Batch& b, const QList<Row>& rows);
    QStringList called_scripts() const;

    std::unique_ptr<QTemporaryDir> dir_;
    QString args_file_;
};

// Each test function gets its own folder and args file, so calls recorded by one test never show
// up in another.
void TestBatchController::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    args_file_ = dir_->filePath("args.txt");
    // The simulator launched by the controller inherits this variable; refusals() relies on the
    // file staying absent when nothing was launched.
    qputenv("NUKE_SIM_ARGS_FILE", args_file_.toUtf8());
}

// dir_ is replaced by the next init, and destroying the old QTemporaryDir removes its folder.
void TestBatchController::cleanup() {
    qunsetenv("NUKE_SIM_ARGS_FILE");
}

QString TestBatchController::script(const QString& name, const QStringList& sim) {
    return sim_script(dir_->filePath(name), sim);
}

// Each row is added as 1-1 and then given its first and last as text, so malformed values land in
// the row's own fields, where start must reject them.
void TestBatchController::add(Batch& b, const QList<Row>& rows) {
    for (const Row& r : rows) {
        const int row = b.tasks_add(script(r.name, r.sim), 1, 1);
        b.tasks.set_first(row, r.first);
        b.tasks.set_last(row, r.last);
    }
}

QStringList TestBatchController::called_scripts() const {
    return test::called_scripts(args_file_);
}

void TestBatchController::batches_data() {
    QTest::addColumn<RenderMode>("mode");
    QTest::addColumn<int>("threads");
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QList<int>>("start");
    QTest::addColumn<RunScope>("scope");
    QTest::addColumn<Kinds>("statuses");    // of every row, afterwards
    QTest::addColumn<QStringList>("calls"); // scripts in call order; empty: any order
    QTest::addColumn<int>("peak");          // renders at once, at most
    QTest::addColumn<long long>("done");
    QTest::addColumn<QString>("finish");

    // Each script reports 5 rendered frames although its row spans only 1-2; the expected count of
    // 6 for three rows shows each row is counted only up to its 2 frames.
    const QStringList frames{"frames rendering 5"};
    QList<Row> five;
    for (int i = 0; i < 5; ++i)
        five << Row{QStringLiteral("s%1.nk").arg(i), "1", "2", frames};
    // Rows passed as {4, 1, 3} under Selected run one at a time in row order 1, 3, 4; rows 0 and 2
    // stay waiting.
    QTest::newRow("sequential selected rows in row order")
        << RenderMode::Sequential << 4 << five << QList<int>{4, 1, 3} << RunScope::Selected
        << Kinds{WAITING, DONE, WAITING, DONE, DONE} << QStringList{"s1.nk", "s3.nk", "s4.nk"} << 1
        << 6LL << "选中任务渲染完成";

    // Each task sleeps before its single frame, long enough for the 10 ms probe to catch three at
    // once with 3 threads.
    QList<Row> six;
    for (int i = 0; i < 6; ++i)
        six << Row{
            QStringLiteral("p%1.nk").arg(i), "1", "1", {"sleep 400", "print Rendering frame 1"}};
    QTest::newRow("parallel up to the thread count")
        << RenderMode::Parallel << 3 << six << QList<int>{0, 1, 2, 3, 4, 5} << RunScope::All
        << Kinds(6, DONE) << QStringList() << 3 << 6LL << "全部渲染完成";

    // Failed tasks fill the count up to their frames.
    QTest::newRow("outcomes")
        << RenderMode::Sequential << 1
        << QList<Row>{{"fails.nk", "1", "3", {"frames rendering 5", "exit 1"}},
                      {"fails_late.nk",
                       "1",
                       "10",
                       {"print Rendering frame 1", "print Rendering frame 2", "exit 1"}},
                      {"silent_ok.nk", "1", "4", {"print nothing to see"}},
                      {"ok.nk", "1", "3", {"frames nuke 5"}}}
        << QList<int>{0, 1, 2, 3} << RunScope::All << Kinds{FAILED, FAILED, FAILED, DONE}
        << QStringList{"fails.nk", "fails_late.nk", "silent_ok.nk", "ok.nk"} << 1 << 20LL
        << "全部渲染完成";
    // Single scope picks row 1 of two, so only b.nk runs and the finish text is the one-task text.
    QTest::newRow("one row") << RenderMode::Parallel << 2
                             << QList<Row>{{"a.nk", "1", "2", frames}, {"b.nk", "1", "2", frames}}
                             << QList<int>{1} << RunScope::Single << Kinds{WAITING, DONE}
                             << QStringList{"b.nk"} << 1 << 2LL << "任务渲染完成";
}

void TestBatchController::batches() {
    QFETCH(RenderMode, mode);
    QFETCH(int, threads);
    QFETCH(QList<Row>, rows);
    QFETCH(QList<int>, start);
    QFETCH(RunScope, scope);
    QFETCH(Kinds, statuses);
    QFETCH(QStringList, calls);
    QFETCH(int, peak);
    QFETCH(long long, done);
    QFETCH(QString, finish);

    Batch b;
    add(b, rows);
    b.settings.mode = mode;
    b.settings.threads = threads;
    // With no retries, a frame whose file is missing is not rendered again.
    b.settings.rules.retries = 0; // these scripts print frames without writing files
    QSignalSpy finished(&b.controller, &BatchController::batch_finished);
    // most keeps the highest number of live render processes seen by the 10 ms probe; short
    // overlaps can fall between samples, so it may understate the real peak.
    int most = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this,
            [&] { most = std::max(most, int(b.processes().size())); });
    probe.start(10);
    QVERIFY(b.controller.start(start, scope, b.settings));
    QVERIFY(b.controller.running());
    // Waits for the one batch_finished and for the harness to report no activity, so nothing is
    // still running when statuses are read.
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1 && b.idle(), 20000);
    Kinds shown;
    for (int r = 0; r < b.tasks.size(); ++r)
        shown << b.tasks.at(r).status.kind;
    QCOMPARE(shown, statuses);
    // An empty calls column skips the order check, as in the parallel case whose launch order is
    // not fixed.
    if (!calls.isEmpty())
        QCOMPARE(called_scripts(), calls);
    // The sampled peak must never exceed the limit; only parallel cases must also reach it, since
    // a sequential peak of 1 may never be sampled at all.
    QVERIFY2(most <= peak, qPrintable(QString::number(most)));
    if (peak > 1)
        QCOMPARE(most, peak);
    // For the outcomes row, done is 3+10+4+3 = 20, the full range of all four rows, failed or not;
    // total must match it.
    QCOMPARE(b.run.done(), done);
    QCOMPARE(b.run.total(), done);
    // The summary is the first argument of the first batch_finished emission.
    const auto summary = finished[0][0].value<BatchSummary>();
    QCOMPARE(summary.finish, finish);
    QVERIFY(!summary.stopped);
    // Done and failed together cover exactly the started rows; rows outside the start list count
    // in neither.
    QCOMPARE(summary.done + summary.failed, int(start.size()));
    QCOMPARE(summary.failed, int(statuses.count(FAILED)));
}

void TestBatchController::refusals_data() {
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("nuke"); // "%D" for the test's folder
    QTest::addColumn<RenderMode>("mode");
    QTest::addColumn<int>("why");
    QTest::addColumn<LaunchProblem>("problem");
    QTest::addColumn<Statuses>("statuses");

    const Row ok{"a.nk", "1", "2", {"frames rendering 5"}};
    // StartRefusal::Why has no declared metatype here, so the column carries it as an int.
    const int rows_why = int(StartRefusal::Why::Rows);
    const int launch_why = int(StartRefusal::Why::Launch);
    // One bad last frame refuses the whole batch: only that row is failed with BadLast, the valid
    // rows stay waiting and none is launched.
    QTest::newRow("a bad frame refuses the batch")
        << QList<Row>{ok, {"b.nk", "1", "abc", {}}, {"c.nk", "1", "2", {}}} << SIM
        << RenderMode::Parallel << rows_why << LaunchProblem::None
        << Statuses{TaskStatus::waiting(), TaskStatus::failed(TaskStatus::Reason::BadLast),
                    TaskStatus::waiting()};
    // A span of 1-2000000 frames is refused as BadRange.
    QTest::newRow("range too long")
        << QList<Row>{{"b.nk", "1", "2000000", {}}} << SIM << RenderMode::Parallel << rows_why
        << LaunchProblem::None << Statuses{TaskStatus::failed(TaskStatus::Reason::BadRange)};
    // A path inside the test folder that does not exist.
    QTest::newRow("no such Nuke") << QList<Row>{ok} << "%D/Nuke16.0" << RenderMode::Parallel
                                  << launch_why << LaunchProblem::NukeMissingFile
                                  << Statuses{TaskStatus::waiting()};
    // A bare name that is not found on PATH.
    QTest::newRow("not on PATH") << QList<Row>{ok} << "no-such-nuke-here" << RenderMode::Parallel
                                 << launch_why << LaunchProblem::NukeNotOnPath
                                 << Statuses{TaskStatus::waiting()};
    // An existing file that is not a program: the row's own script.
    QTest::newRow("not a program")
        << QList<Row>{ok} << "%D/a.nk" << RenderMode::Parallel << launch_why
        << LaunchProblem::NukeNotRunnable << Statuses{TaskStatus::waiting()};
    // Slurm mode with a valid simulator but a tools folder that holds no sbatch.
    QTest::newRow("farm without sbatch")
        << QList<Row>{ok} << SIM << RenderMode::Slurm << launch_why << LaunchProblem::NoSbatch
        << Statuses{TaskStatus::waiting()};
}

void TestBatchController::refusals() {
    QFETCH(QList<Row>, rows);
    QFETCH(QString, nuke);
    QFETCH(RenderMode, mode);
    QFETCH(int, why);
    QFETCH(LaunchProblem, problem);
    QFETCH(Statuses, statuses);

    Batch b;
    add(b, rows);
    // %D becomes the test's folder, so the missing and non-runnable paths are absolute.
    b.settings.nuke = QString(nuke).replace(QStringLiteral("%D"), dir_->path());
    b.settings.mode = mode;
    b.settings.farm.tools_dir = dir_->path(); // no Slurm tools there
    b.settings.farm.farm_dir = dir_->filePath("farm");
    QList<int> all;
    for (int r = 0; r < b.tasks.size(); ++r)
        all << r;
    QSignalSpy started(&b.controller, &BatchController::batch_started);
    // A refused start returns false and records exactly one refusal.
    QVERIFY(!b.controller.start(all, RunScope::All, b.settings));
    QCOMPARE(b.refusals.size(), 1);
    QCOMPARE(int(b.refusals[0].why), why);
    QCOMPARE(b.refusals[0].launch.problem, problem);
    QVERIFY(!b.controller.running());
    // No batch_started and no args file show that nothing was launched, not even the valid rows.
    QVERIFY(started.isEmpty());
    QVERIFY(!QFile::exists(args_file_));
    Statuses shown;
    for (int r = 0; r < b.tasks.size(); ++r)
        shown << b.tasks.at(r).status;
    // Statuses compare in full, reason included, not just their kind.
    QCOMPARE(shown, statuses);
}

void TestBatchController::stop_cancels_what_has_not_ended() {
    Batch b;
    b.settings.threads = 3;
    // A first one-frame run leaves row 0 done, so the stopped run can be checked to leave rows
    // outside it alone.
    add(b, {{"done.nk", "1", "1", {"print Rendering frame 1"}}});
    QVERIFY(b.controller.start({0}, RunScope::Single, b.settings));
    QTRY_VERIFY_WITH_TIMEOUT(b.idle(), 20000);
    // Six rows that print a loading line and then sleep far past every wait, so only the stop can
    // end them.
    for (int i = 0; i < 6; ++i)
        add(b, {{QStringLiteral("long%1.nk").arg(i),
                 "1",
                 "5",
                 {"print Loading plugin x", "sleep 20000"}}});
    // b.ended also counts the first run's end; the difference isolates the stopped run.
    const int ended_before = b.ended;
    QSignalSpy dropped(&b.controller, &BatchController::task_dropped);
    QSignalSpy finished(&b.controller, &BatchController::batch_finished);
    QSignalSpy logged(&b.controller, &BatchController::log_line);
    QVERIFY(b.controller.start({1, 2, 3, 4, 5, 6}, RunScope::Selected, b.settings));
    // With 3 threads, three renders run while three rows wait.
    QTRY_COMPARE(b.processes().size(), 3);
    // A start while one runs is refused.
    QVERIFY(!b.controller.start({0}, RunScope::Single, b.settings));
    QCOMPARE(b.refusals.last().why, StartRefusal::Why::Busy);
    // Index of the next log line, so the stop message can be checked as the first line after
    // stop().
    const qsizetype before = logged.size();
    b.controller.stop();
    // The line is read with no wait, so stop() emits its message before returning.
    QCOMPARE(logged.at(before)[0].toString(), stop_message());
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1 && b.idle(), 10000);
    QCOMPARE(b.processes().size(), 0);
    QCOMPARE(b.tasks.at(0).status.kind, TaskStatus::Kind::Done); // outside the run: untouched
    // All six are cancelled, both the three running and the three never started.
    for (int r = 1; r <= 6; ++r)
        QCOMPARE(b.tasks.at(r).status.kind, TaskStatus::Kind::Cancelled);
    const auto summary = finished[0][0].value<BatchSummary>();
    QVERIFY(summary.stopped);
    QCOMPARE(summary.finish, QStringLiteral("渲染被用户取消"));
    QCOMPARE(summary.cancelled, 6);
    // Every cancelled row is told once: by its engine's end, or dropped at the batch's end.
    QCOMPARE(b.ended - ended_before + dropped.size(), 6);

    // A stop after the end touches no verdict; the next start runs.
    b.controller.stop();
    // A stop with no batch running changes no row and emits no second batch_finished.
    QCOMPARE(b.tasks.at(0).status.kind, TaskStatus::Kind::Done);
    QCOMPARE(finished.size(), 1);
    // The controller accepts a new start after a stopped batch.
    QVERIFY(b.controller.start({0}, RunScope::Single, b.settings));
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 2 && b.idle(), 20000);
    QCOMPARE(b.tasks.at(0).status.kind, TaskStatus::Kind::Done);
}

// One task's reports, as the window and the console receive them: the start, its stages and
// frames, its end with its log lines, then the batch's end.
void TestBatchController::reports_come_in_order() {
    Batch b;
    add(b, {{"a.nk", "1", "3", {"frames rendering 5"}}});
    QStringList events;
    // Each slot appends one text to events, so the whole sequence of signals can be compared at
    // once.
    connect(&b.controller, &BatchController::batch_started, this, [&](int tasks, long long frames) {
        events << QStringLiteral("batch %1 %2").arg(tasks).arg(frames);
    });
    connect(&b.controller, &BatchController::task_started, this,
            [&](int row, const QString& name, int attempt, const QList<FrameSpan>& spans) {
                events << QStringLiteral("start %1 %2 %3 %4")
                              .arg(row)
                              .arg(name)
                              .arg(attempt)
                              .arg(spans_text(spans));
            });
    connect(&b.controller, &BatchController::frame_rendered, this,
            [&](int row, std::optional<int> n) {
                events << QStringLiteral("frame %1 %2").arg(row).arg(n.value_or(-1));
            });
    connect(&b.controller, &BatchController::task_finished, this,
            [&](int row, const TaskStatus& s, const JobResult& r, double) {
                events << QStringLiteral("end %1 %2 %3").arg(row).arg(status_text(s)).arg(r.frames);
            });
    connect(&b.controller, &BatchController::batch_finished, this,
            [&](const BatchSummary& s) { events << QStringLiteral("finish %1").arg(s.finish); });
    QSignalSpy logged(&b.controller, &BatchController::log_line);
    QVERIFY(b.controller.start({0}, RunScope::All, b.settings));
    // Waits until the last recorded event is the batch's end.
    QTRY_VERIFY_WITH_TIMEOUT(events.last().startsWith(QStringLiteral("finish")), 20000);
    // The simulator reports 5 frames but only the row's 3 are told, after the start with attempt 1
    // and span 1-3 and before the end with 3 frames.
    QCOMPARE(events, (QStringList{"batch 1 3", "start 0 a.nk 1 1-3", "frame 0 1", "frame 0 2",
                                  "frame 0 3", "end 0 完成 3", "finish 任务渲染完成"}));
    QVERIFY(!b.stages.isEmpty());
    // The first log line is the task's start message.
    QCOMPARE(logged.first()[0].toString(), task_start_message(0, QStringLiteral("a.nk")));
    // A later log line reports the task's end with its time taken.
    QVERIFY(std::any_of(logged.cbegin(), logged.cend(), [](const QList<QVariant>& l) {
        return l[0].toString().startsWith(QStringLiteral("完成 任务1 用时 "));
    }));
}

// A burst reaches the controller many frames at a time; each frame is still told with the
// task's count as of that frame, and the row and the bar end on the whole count.
void TestBatchController::burst_frames_counted_one_by_one() {
    Batch b;
    // The simulator's burst directive delivers the 2000 frames in groups rather than one line at a
    // time.
    add(b, {{"a.nk", "1", "2000", {"burst 1"}}});
    QList<long long> counted;
    connect(&b.controller, &BatchController::frame_rendered, this,
            [&](int, std::optional<int>, long long n) { counted << n; });
    long long last_done = 0;
    connect(&b.controller, &BatchController::progress, this,
            [&](long long done, long long, long long) { last_done = done; });
    QVERIFY(b.controller.start({0}, RunScope::All, b.settings));
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 1 && b.idle(), 20000);
    // One emission per frame, with counts 1 through 2000 in order and no gap.
    QCOMPARE(counted.size(), 2000);
    for (int i = 0; i < counted.size(); ++i)
        QCOMPARE(counted[i], i + 1);
    QCOMPARE(b.tasks.at(0).frames_counted, 2000);
    QCOMPARE(last_done, 2000);
}

MORVANE_TEST_MAIN(TestBatchController, QCoreApplication)

#include "test_batch_controller.moc"
