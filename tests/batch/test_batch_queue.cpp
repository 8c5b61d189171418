/*
 * Drives a BatchController through the Batch harness with a simulated renderer instead of a
 * window. Each row's script is written by sim_script with simulator commands such as sleep,
 * frames, spawn and fail-once. called_scripts reads back, in call order, the scripts the renderer
 * was run on, from the args file that NUKE_SIM_ARGS_FILE points to. init gives every test a fresh
 * directory and args file, and cleanup unsets the variable. Rendering is asynchronous, so the
 * tests spy on batch_finished and poll b.idle() with QTRY timeouts before checking statuses,
 * counts and call order.
 */
#include "common/batch_harness.h"
#include "common/process_probe.h"
#include "common/test_env.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

// Lets the spies turn the first argument of batch_finished into a BatchSummary with
// value<BatchSummary>().
Q_DECLARE_METATYPE(BatchSummary)

// A running batch as a queue, through the controller without a window: rows that join it,
// the order of the rows that wait, pause and resume, one task stopped, a failed row put back.
class TestBatchQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void rows_added_while_running_render_in_order_data();
    void rows_added_while_running_render_in_order();
    void moving_and_removing_waiting_rows();
    void pause_starts_nothing_new_until_resumed();
    void stopping_one_task_ends_its_group_only();
    void failed_row_put_back_renders_again();

private:
    // A script the simulator renders over 1-1 after `ms` of silence, or runs `sim` for.
    QString script(const QString& name, const QStringList& sim);
    // Returns the row index tasks_add gives the new task, which the tests then pass to start,
    // waiting, stop_task and requeue.
    int row(Batch& b, const QString& name, const QStringList& sim) {
        return b.tasks_add(script(name, sim), 1, 1);
    }
    QStringList called_scripts() const;

    // Made anew in each init, so every test gets its own scripts and args file. Replacing the old
    // QTemporaryDir deletes it together with its files.
    std::unique_ptr<QTemporaryDir> dir_;
    QString args_file_;
};

namespace {

// Reports its frames at once, with no sleep first, so such a row ends as soon as it is launched.
const QStringList QUICK = {QStringLiteral("frames nuke 10")};

// The sleep keeps the row running long enough for the test to change the batch while it is still
// going.
QStringList slow(int ms) {
    return {QStringLiteral("sleep %1").arg(ms), QStringLiteral("frames nuke 10")};
}

} // namespace

void TestBatchQueue::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    args_file_ = dir_->filePath("args.txt");
    // Set before any batch starts, so every render launched in this test records its call in this
    // test's own file.
    qputenv("NUKE_SIM_ARGS_FILE", args_file_.toUtf8());
}

void TestBatchQueue::cleanup() {
    // Keeps the variable from pointing into a directory that the next init replaces.
    qunsetenv("NUKE_SIM_ARGS_FILE");
}

QString TestBatchQueue::script(const QString& name, const QStringList& sim) {
    return sim_script(dir_->filePath(name), sim);
}

QStringList TestBatchQueue::called_scripts() const {
    return test::called_scripts(args_file_);
}

// Only the single-thread case fixes the call order. With two threads, b and c may run side by
// side.
void TestBatchQueue::rows_added_while_running_render_in_order_data() {
    QTest::addColumn<int>("threads");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("two at once") << 2;
}

void TestBatchQueue::rows_added_while_running_render_in_order() {
    QFETCH(int, threads);
    Batch b;
    b.settings.threads = threads;
    QSignalSpy finished(&b.controller, &BatchController::batch_finished);
    QSignalSpy added(&b.controller, &BatchController::tasks_added);
    // The 600 ms sleep keeps row a running while the other rows are appended.
    const int a = row(b, "a.nk", slow(600));
    QVERIFY(b.controller.start({a}, RunScope::All, b.settings));
    // The total counts frames: one row of frames 1 to 1 gives 1.
    QCOMPARE(b.run.total(), 1);
    // Appended while the batch runs: they join it, in table order, the bad one is left out.
    b.tasks.append({task_for_script(script("b.nk", slow(200))),
                    task_for_script(dir_->filePath("gone.nk")),
                    task_for_script(script("c.nk", QUICK))});
    QTRY_COMPARE(added.size(), 1);
    // Row 2, gone.nk, was never written to disk, so tasks_added lists only rows 1 and 3. The total
    // grows by their two frames, from 1 to 3.
    QCOMPARE(added[0][0].value<QList<int>>(), (QList<int>{1, 3}));
    QCOMPARE(b.run.total(), 3);
    QCOMPARE(b.tasks.at(2).status.kind, TaskStatus::Kind::Failed);
    // 20 s is enough for the 600 ms and 200 ms sleeps plus the launches.
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1 && b.idle(), 20000);
    for (int r : {0, 1, 3})
        QCOMPARE(b.tasks.at(r).status, TaskStatus::done());
    const QStringList calls = called_scripts();
    // With one thread, each row starts only after the one before it ends, so the call order is the
    // table order.
    if (threads == 1)
        QCOMPARE(calls, (QStringList{"a.nk", "b.nk", "c.nk"}));
    else
        QCOMPARE(calls.size(), 3);
    // The refused row 2 is not counted among the three done.
    const auto summary = finished[0][0].value<BatchSummary>();
    QCOMPARE(summary.done, 3);
    QCOMPARE(b.run.done(), 3);

    // A row added after the end waits for the next start.
    b.tasks.append({task_for_script(script("d.nk", QUICK))});
    // Waits long enough for a wrongly started render to appear. The row must stay Waiting, and the
    // args file must still hold three calls.
    QTest::qWait(100);
    QVERIFY(b.idle());
    QCOMPARE(b.tasks.at(4).status.kind, TaskStatus::Kind::Waiting);
    QCOMPARE(called_scripts().size(), 3);
}

void TestBatchQueue::moving_and_removing_waiting_rows() {
    Batch b;
    b.settings.threads = 1;
    QSignalSpy finished(&b.controller, &BatchController::batch_finished);
    // With one thread and a 1500 ms sleep, only a runs while the rows behind it are rearranged.
    row(b, "a.nk", slow(1500));
    for (const char* name : {"b.nk", "c.nk", "d.nk", "e.nk"})
        row(b, name, QUICK);
    QVERIFY(b.controller.start({0, 1, 2, 3, 4}, RunScope::All, b.settings));
    // Waits until row 0 has left the waiting state, so the moves below act only on rows that are
    // still waiting.
    QTRY_VERIFY(!b.controller.waiting(0));
    // d goes first of those waiting, c leaves, and the running row cannot move ahead of time.
    b.tasks.move_rows({3}, 1);
    QCOMPARE(QFileInfo(b.tasks.at(1).nk).fileName(), QStringLiteral("d.nk"));
    QVERIFY(b.controller.waiting(3));
    b.tasks.remove_rows({3}); // c.nk
    // Removing c's one frame brings the total from 5 to 4.
    QCOMPARE(b.run.total(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1 && b.idle(), 20000);
    // The calls follow the rearranged table, and c never runs.
    QCOMPARE(called_scripts(), (QStringList{"a.nk", "d.nk", "b.nk", "e.nk"}));
    QCOMPARE(b.run.done(), 4);
    QCOMPARE(finished[0][0].value<BatchSummary>().done, 4);
}

void TestBatchQueue::pause_starts_nothing_new_until_resumed() {
    Batch b;
    b.settings.threads = 1;
    QSignalSpy finished(&b.controller, &BatchController::batch_finished);
    // Counts paused_changed signals: one when pausing and one when resuming, which gives the 2
    // checked below.
    QSignalSpy paused(&b.controller, &BatchController::paused_changed);
    const int a = row(b, "a.nk", slow(400));
    const int c = row(b, "c.nk", QUICK);
    QVERIFY(b.controller.start({a, c}, RunScope::All, b.settings));
    // Pauses only after a has started, so the pause holds back the waiting row c and not a.
    QTRY_VERIFY(!b.controller.waiting(a));
    b.controller.set_paused(true);
    QVERIFY(b.controller.paused());
    // The running task ends; the waiting one does not start, and the batch goes on.
    QTRY_COMPARE_WITH_TIMEOUT(b.tasks.at(a).status, TaskStatus::done(), 10000);
    // Gives c time it would easily need to start and be recorded if the pause let it through.
    QTest::qWait(400);
    QCOMPARE(b.tasks.at(c).status.kind, TaskStatus::Kind::Waiting);
    QCOMPARE(called_scripts(), QStringList{"a.nk"});
    QVERIFY(finished.isEmpty());
    // A paused batch with a waiting row has not finished, even though nothing is running.
    QVERIFY(!b.idle());
    b.controller.set_paused(false);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1 && b.idle(), 10000);
    QCOMPARE(b.tasks.at(c).status, TaskStatus::done());
    QCOMPARE(paused.size(), 2);
    QVERIFY(!b.controller.paused());

    // A batch stopped while paused is no longer paused, and the next one runs.
    QVERIFY(b.controller.start({a, c}, RunScope::All, b.settings));
    // Pausing and then stopping straight away checks that stop clears the pause and still emits
    // batch_finished, which makes the second finished signal.
    b.controller.set_paused(true);
    b.controller.stop();
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 2 && b.idle(), 10000);
    QVERIFY(!b.controller.paused());
    // A Single-scope start right after shows that the stopped, unpaused controller runs new work
    // again.
    QVERIFY(b.controller.start({c}, RunScope::Single, b.settings));
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 3 && b.idle(), 10000);
    QCOMPARE(b.tasks.at(c).status, TaskStatus::done());
}

void TestBatchQueue::stopping_one_task_ends_its_group_only() {
#if defined(_WIN32)
    // QSKIP ends the test here on Windows. The rest still compiles there but never runs.
    QSKIP("looks at processes through /proc");
#endif
    Batch b;
    b.settings.threads = 2;
    QSignalSpy finished(&b.controller, &BatchController::batch_finished);
    const QString pid_file = dir_->filePath("helper.pid");
    // The helper's pid lands in pid_file. The 30 s sleep outlasts every wait below, so only
    // stop_task can end this row early.
    const int stuck = row(b, "stuck.nk", {"spawn " + pid_file, "sleep 30000"});
    const int other = row(b, "other.nk", slow(3000));
    QVERIFY(b.controller.start({stuck, other}, RunScope::All, b.settings));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pid_file), 10000);
    const qint64 helper = read_pid_file(pid_file);
    // A positive live_pgid means the helper still runs in a live process group. The guard ends it
    // at scope exit even when a check returns early.
    QVERIFY(live_pgid(helper) > 0);
    auto leftover = qScopeGuard([helper] { end_leftover(helper); });

    // stop_task returns true and marks the row cancelled at once. A second call on the ended task
    // returns false.
    QVERIFY(b.controller.stop_task(stuck));
    QCOMPARE(b.tasks.at(stuck).status, TaskStatus::cancelled());
    QVERIFY(!b.controller.stop_task(stuck)); // once is enough
    // The helper's group disappearing shows that stopping the task ended its whole process group,
    // while the other row keeps its 3 s render.
    QTRY_VERIFY_WITH_TIMEOUT(live_pgid(helper) < 0, 5000);
    QCOMPARE(b.tasks.at(other).status.kind, TaskStatus::Kind::Running);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1 && b.idle(), 20000);
    QCOMPARE(b.tasks.at(stuck).status, TaskStatus::cancelled());
    QCOMPARE(b.tasks.at(other).status, TaskStatus::done());
    const auto summary = finished[0][0].value<BatchSummary>();
    QCOMPARE(summary.done, 1);
    QCOMPARE(summary.cancelled, 1);
    // Stopping one task is not a batch stop, so the batch ends normally with one done and one
    // cancelled.
    QVERIFY(!summary.stopped);
    // The two one-frame rows made a total of 2, and the cancelled row's frame is taken out.
    QCOMPARE(b.run.total(), 1); // the stopped task's frame left the total
}

void TestBatchQueue::failed_row_put_back_renders_again() {
    Batch b;
    b.settings.threads = 1;
    // With no retries, the fail-once failure stays Failed, so only requeue can make it render
    // again in this batch.
    b.settings.rules.retries = 0;
    QSignalSpy finished(&b.controller, &BatchController::batch_finished);
    // fail-once keeps its state next to the script in a .sim-state file, which the second half
    // deletes so the row fails again.
    const int flaky = row(b, "flaky.nk", {"fail-once", "frames nuke 10"});
    // The 2500 ms sleep keeps the batch running while the failed row is put back.
    const int slowest = row(b, "slow.nk", slow(2500));
    QVERIFY(b.controller.start({flaky, slowest}, RunScope::All, b.settings));
    QTRY_COMPARE_WITH_TIMEOUT(b.tasks.at(flaky).status.kind, TaskStatus::Kind::Failed, 10000);
    // Put back while the batch runs: it renders again in the same batch.
    QCOMPARE(b.controller.requeue({flaky, slowest}), QList<int>{flaky});
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1 && b.idle(), 20000);
    QCOMPARE(b.tasks.at(flaky).status, TaskStatus::done());
    // The requeued row runs again after slow.nk, so flaky.nk is called twice.
    QCOMPARE(called_scripts(), (QStringList{"flaky.nk", "slow.nk", "flaky.nk"}));
    // Two rows end done. The failed first attempt adds nothing.
    QCOMPARE(finished[0][0].value<BatchSummary>().done, 2);

    // After a batch: the failed rows, and only they, render again in a batch of their own.
    QFile::remove(script("flaky.nk", {"fail-once", "frames nuke 10"}) + ".sim-state");
    QVERIFY(b.controller.start({flaky}, RunScope::Single, b.settings));
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 2 && b.idle(), 10000);
    QCOMPARE(b.tasks.at(flaky).status.kind, TaskStatus::Kind::Failed);
    // Returns true when it starts a batch of the failed rows. run_rows then shows that the batch
    // held flaky alone.
    QVERIFY(b.controller.rerender_failed(b.settings));
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 3 && b.idle(), 10000);
    QCOMPARE(b.tasks.at(flaky).status, TaskStatus::done());
    QCOMPARE(b.run.run_rows(), QList<int>{flaky});
    QVERIFY(!b.controller.rerender_failed(b.settings)); // nothing failed any more
}

MORVANE_TEST_MAIN(TestBatchQueue, QCoreApplication)
#include "test_batch_queue.moc"
