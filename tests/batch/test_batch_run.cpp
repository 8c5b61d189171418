/*
 * Tests BatchRun and TaskList on their own, without a controller or any process. plan checks rows
 * and refuses bad or overlapping ones, and begin starts the frame accounting. play then feeds the
 * same calls the engine makes (task_started, frames_rendered, task_stage, task_finished, stop)
 * from short word scripts. The tests read back the status texts, elapsed texts, every
 * progress_changed value and the completed signal. initTestCase writes one script with first_frame
 * 5 and the Write nodes W1 and W2, which every row made by fill uses.
 */
#include "common/test_env.h"
#include "core/batch/batch_run.h"
#include "core/render/stage.h"
#include "core/tasks/task_list.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

using namespace morvane;

namespace {

// A list of `n` rows on one existing script, each asking for `frames` frames.
void fill(TaskList& list, const QString& nk, int n, int frames) {
    // Each row asks for frames 1 to `frames` and keeps the default node.
    QList<Task> tasks;
    for (int i = 0; i < n; ++i) {
        Task t;
        t.nk = nk;
        t.first = QStringLiteral("1");
        t.last = QString::number(frames);
        tasks.append(t);
    }
    list.append(tasks);
}

// Compares statuses through their display text, so both the kind and its details are covered.
QStringList statuses(const TaskList& list) {
    QStringList out;
    for (int r = 0; r < list.size(); ++r)
        out << status_text(list.at(r).status);
    return out;
}

// Plays engine reports written as words: "s1" task 1 started, "f1" a frame of task 1,
// "g1:渲染中 · 2/3" a stage of task 1, "e1:3:0" task 1 ended with 3 frames and code 0 (judged
// done when both are good), "stop" the stop.
// The stage report whose text is `text`, among those the scripts below use.
StageReport report_of(const QString& text) {
    // Only these four reports can be played. Any other text aborts the whole run through qFatal.
    const StageReport known[] = {StageReport::at(Stage::Rendering), StageReport::rendering(1, 3),
                                 StageReport::failed(StageFailure::Launch),
                                 StageReport::failed(StageFailure::Worker)};
    for (const StageReport& r : known) {
        if (stage_text(r) == text)
            return r;
    }
    qFatal("no stage report for %s", qPrintable(text));
}

void play(BatchRun& run, const QStringList& events) {
    for (const QString& e : events) {
        // The stop names no row, so it is handled before the row is parsed.
        if (e == QLatin1String("stop")) {
            run.stop();
            continue;
        }
        // parts[0] is the row number after the letter. For 'g' and 'e', the fields after it follow
        // ':'.
        const QStringList parts = e.mid(1).split(u':');
        const TaskId row = parts[0].toInt() + 1; // the tasks of a fresh list, in row order
        switch (e[0].unicode()) {
        case 's':
            run.task_started(row);
            break;
        case 'f':
            run.frames_rendered(row);
            break;
        case 'g':
            run.task_stage(row, report_of(parts[1]));
            break;
        case 'e': {
            JobResult r;
            r.frames = parts[1].toInt();
            r.code = parts[2].toInt();
            // Done needs both code 0 and at least one frame: "e0:0:0" and "e0:1:1" both end as
            // failed.
            r.status = r.code != 0 || r.frames <= 0 ? TaskStatus::failed() : TaskStatus::done();
            // Every task ends after 1.5 s, which shows as "1.5s".
            run.task_finished(row, 1.5, r);
            break;
        }
        default:
            // QFAIL returns from play, so the events after an unknown one are never played.
            QFAIL(qPrintable(e));
        }
    }
}

} // namespace

// The batch's rules on the task list alone: statuses, frame accounting, completion, stop.
class TestBatchRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void status_texts_data();
    void status_texts();
    void plan_refuses_and_orders();
    void plan_refuses_overlapping_outputs();
    void reports_data();
    void reports();
    void stop_marks_data();
    void stop_marks();
    void finish_texts_data();
    void finish_texts();
    void list_changes();
    void tasks_from_scripts_and_records();

private:
    // Lives as long as the test object, so nk_ stays valid for every test.
    QTemporaryDir dir_;
    QString nk_;
};

void TestBatchRun::initTestCase() {
    nk_ = dir_.filePath(QStringLiteral("a.nk"));
    QFile f(nk_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // first_frame 5 gives task_for_script its first frame. With no last frame set, last stays
    // empty and is marked missing.
    f.write("Root {\n first_frame 5\n}\nWrite {\n name W1\n}\nWrite {\n name W2\n}\n");
}

void TestBatchRun::status_texts_data() {
    QTest::addColumn<TaskStatus>("status");
    QTest::addColumn<QString>("text");
    // has_ended is true for done, cancelled, render failures and running rows with a failure
    // stage. It is false for waiting rows, other stages, retries and refusals before a run, such
    // as a missing script, bad frames or overlapping outputs.
    QTest::addColumn<bool>("ended");
    using R = TaskStatus::Reason;
    const auto running = [](const StageReport& r) { return TaskStatus::running(r); };
    QTest::newRow("waiting") << TaskStatus::waiting() << "等待" << false;
    QTest::newRow("preparing") << running({}) << "准备启动" << false;
    QTest::newRow("launching") << running(StageReport::at(Stage::Launching, 0)) << "启动Nuke中 · 0s"
                               << false;
    QTest::newRow("loading, seconds")
        << running(StageReport::at(Stage::Loading, 3)) << "加载脚本 · 3s" << false;
    QTest::newRow("plugins") << running(StageReport::at(Stage::Plugins)) << "初始化插件" << false;
    QTest::newRow("preparing the render")
        << running(StageReport::at(Stage::PreparingRender, 18)) << "准备渲染 · 18s" << false;
    QTest::newRow("stage") << running(StageReport::rendering(3, 10)) << "渲染中 · 3/10" << false;
    QTest::newRow("rendering, no count")
        << running(StageReport::at(Stage::Rendering)) << "渲染中" << false;
    QTest::newRow("queued") << running(StageReport::at(Stage::Queued)) << "排队中" << false;
    QTest::newRow("failure stage")
        << running(StageReport::failed(StageFailure::Launch)) << "失败 · 启动 Nuke 失败" << true;
    QTest::newRow("worker failure stage")
        << running(StageReport::failed(StageFailure::Worker)) << "失败 · 发生异常" << true;
    QTest::newRow("submit failure stage")
        << running(StageReport::failed(StageFailure::Submit)) << "失败 · 提交失败" << true;
    QTest::newRow("done") << TaskStatus::done() << "完成" << true;
    QTest::newRow("done, outputs not checked")
        << TaskStatus::done(false) << "完成 · 未核对" << true;
    QTest::newRow("failed") << TaskStatus::failed() << "失败" << true;
    QTest::newRow("cancelled") << TaskStatus::cancelled() << "已取消" << true;
    QTest::newRow("no script") << TaskStatus::failed(R::ScriptMissing) << "脚本不存在" << false;
    QTest::newRow("bad first") << TaskStatus::failed(R::BadFirst) << "起始帧错误" << false;
    QTest::newRow("bad last") << TaskStatus::failed(R::BadLast) << "结束帧错误" << false;
    QTest::newRow("range too long") << TaskStatus::failed(R::BadRange) << "帧范围错误" << false;
    QTest::newRow("overlapping outputs")
        << TaskStatus::output_overlap(2) << "与任务2 输出重叠" << false;
    QTest::newRow("errors") << TaskStatus::failed(R::Errors) << "失败 · 报错" << true;
    QTest::newRow("no licence") << TaskStatus::failed(R::Licence) << "失败 · 无许可" << true;
    QTest::newRow("missing frames") << TaskStatus::missing_frames(12) << "失败 · 缺帧 12" << true;
    QTest::newRow("bad frames") << TaskStatus::bad_frames(1) << "失败 · 坏帧 1" << true;
    QTest::newRow("stalled") << TaskStatus::failed(R::Stalled) << "失败 · 卡住" << true;
    QTest::newRow("submit") << TaskStatus::failed(R::Submit) << "失败 · 提交失败" << true;
    QTest::newRow("retry") << running(StageReport::retry(1, 3)) << "重试 1/3" << false;
}

void TestBatchRun::status_texts() {
    QFETCH(TaskStatus, status);
    QFETCH(QString, text);
    QFETCH(bool, ended);
    QCOMPARE(status_text(status), text);
    QCOMPARE(status.has_ended(), ended);
}

void TestBatchRun::plan_refuses_and_orders() {
    TaskList list;
    fill(list, nk_, 4, 3);
    // Row 1 gets a bad last frame, row 2 a reversed range, row 3 is already done, and row 0 failed
    // with 4.0 s elapsed.
    list.set_last(1, QStringLiteral("abc"));
    list.set_first(2, QStringLiteral("20"));
    list.set_last(2, QStringLiteral("10"));
    list.set_status(3, TaskStatus::done());
    list.set_run_state(0, TaskStatus::failed(), true, 4.0);
    BatchRun run(list);
    // The rows are given out of order and include a 9 that is not in the list. Jobs come out in
    // row order, 9 is dropped, only row 1 is refused, and the done row 3 is planned again.
    const RunPlan p = run.plan({3, 1, 0, 2, 9});
    QCOMPARE(p.refused.size(), 1);
    QCOMPARE(p.refused[0].first, 1);
    QVERIFY(p.refused[0].second == RowCheck::Problem::Last);
    QList<int> rows;
    for (const RenderJob& j : p.jobs)
        rows << j.row;
    QCOMPARE(rows, (QList<int>{0, 2, 3}));
    QCOMPARE(p.jobs[1].first, 10); // a reversed range is swapped
    // Row 2's swapped range, 10 to 20, counts 11 frames.
    QCOMPARE(p.total, 3 + 11 + 3);
    // Planning puts each planned row back to waiting and clears row 0's elapsed time. Row 1 shows
    // its refusal.
    QCOMPARE(statuses(list), (QStringList{"等待", "结束帧错误", "等待", "等待"}));
    QCOMPARE(list.at(0).elapsed_text(), QStringLiteral("-"));
    QVERIFY(!run.ever_ran()); // planning starts nothing
}

// Rows writing the same frames are refused, each naming the other; splitting one sequence into
// disjoint ranges is fine.
void TestBatchRun::plan_refuses_overlapping_outputs() {
    // Each script has one Write1 node with a relative output path, which resolves under dir_.
    auto script = [this](const QString& name, const QByteArray& out) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("Root {\n}\nWrite {\n file " + out + "\n name Write1\n}\n");
        return path;
    };
    TaskList list;
    QList<Task> tasks;
    // A (1..10) and B (5..12) share frames 5 to 10 of one sequence, since %04d and #### name the
    // same files. C (20..30) meets neither of them, and D writes another file.
    for (const auto& [name, out, first, last] : {std::tuple("A.nk", "out/shared.%04d.exr", 1, 10),
                                                 std::tuple("B.nk", "out/shared.####.exr", 5, 12),
                                                 std::tuple("C.nk", "out/shared.%04d.exr", 20, 30),
                                                 std::tuple("D.nk", "out/other.%04d.exr", 1, 10)}) {
        Task t;
        t.nk = script(QString::fromLatin1(name), out);
        t.first = QString::number(first);
        t.last = QString::number(last);
        t.nodes = {QStringLiteral("Write1")};
        t.node = 0;
        tasks.append(t);
    }
    list.append(tasks);
    BatchRun run(list);
    const RunPlan p = run.plan({0, 1, 2, 3});
    QList<int> rows;
    for (const RenderJob& j : p.jobs)
        rows << j.row;
    QCOMPARE(rows, (QList<int>{2, 3}));
    // C's 11 frames plus D's 10.
    QCOMPARE(p.total, 11 + 10);
    QCOMPARE(p.refused.size(), 2);
    QVERIFY(p.refused[0] == std::pair(0, RowCheck::Problem::Overlap));
    QVERIFY(p.refused[1] == std::pair(1, RowCheck::Problem::Overlap));
    // overlapping maps each refused row to the row it clashes with.
    QCOMPARE(p.overlapping.value(0), 1);
    QCOMPARE(p.overlapping.value(1), 0);
    // Each status names the other row, numbered from 1.
    QCOMPARE(statuses(list), (QStringList{"与任务2 输出重叠", "与任务1 输出重叠", "等待", "等待"}));
    // An overlap refusal does not count as a failure in rendering.
    QVERIFY(!list.at(0).status.failed_in_render());
    // One row alone overlaps nothing.
    QCOMPARE(run.plan({1}).jobs.size(), 1);
}

void TestBatchRun::reports_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("events");
    // The total is 3 frames times the number of rows, and the connected lambda checks it on every
    // signal.
    QTest::addColumn<QList<long long>>("progress"); // every value the count passed through
    QTest::addColumn<QStringList>("status");
    QTest::addColumn<QStringList>("elapsed");
    QTest::addColumn<int>("completions");

    // Two tasks of 3 frames each.
    QTest::newRow("both done") << 2 << QStringList{"s0", "f0", "f0", "f0", "e0:3:0",
                                                   "s1", "f1", "f1", "f1", "e1:3:0"}
                               << QList<long long>{0, 1, 2, 3, 4, 5, 6}
                               << QStringList{"完成", "完成"} << QStringList{"1.5s", "1.5s"} << 1;
    // Row 0 ends with 1 of its 3 frames, so the failure adds the 2 missing frames and the count
    // jumps from 1 to 3, keeping done able to reach the total.
    QTest::newRow("early failure fills up")
        << 2 << QStringList{"s0", "f0", "e0:1:1", "s1", "f1", "f1", "f1", "e1:3:0"}
        << QList<long long>{0, 1, 3, 4, 5, 6} << QStringList{"失败", "完成"}
        << QStringList{"1.5s", "1.5s"} << 1;
    // The failed end fills all 3 frames at once, from 0 to 3.
    QTest::newRow("exit 0 without frames fails")
        << 1 << QStringList{"s0", "e0:0:0"} << QList<long long>{0, 3} << QStringList{"失败"}
        << QStringList{"1.5s"} << 1;
    QTest::newRow("launch failure")
        << 1 << QStringList{"s0", "g0:失败 · 启动 Nuke 失败", "e0:0:-1"} << QList<long long>{0, 3}
        << QStringList{"失败"} << QStringList{"1.5s"} << 1;
    // Too many frame reports reach the total early; the end waits for the other task.
    QTest::newRow("over-reporting holds the end")
        << 2 << QStringList{"s0", "s1", "f0", "f0", "f0", "f0", "f0", "f0", "e0:3:0"}
        << QList<long long>{0, 1, 2, 3, 4, 5, 6} << QStringList{"完成", "准备启动"}
        << QStringList{"1.5s", ""} << 0;
    // A stage report becomes the row's shown status. A started row shows an empty elapsed time,
    // while a row never started shows "-".
    QTest::newRow("stage painted")
        << 2 << QStringList{"s0", "g0:渲染中 · 1/3", "f0"} << QList<long long>{0, 1}
        << QStringList{"渲染中 · 1/3", "等待"} << QStringList{"", "-"} << 0;
    // After a stop: stages are ignored, ends show cancelled and fill nothing up.
    QTest::newRow("stop") << 2
                          << QStringList{"s0", "f0", "stop", "g0:渲染中 · 1/3", "e1:0:-1", "e0:1:0"}
                          << QList<long long>{0, 1} << QStringList{"已取消", "已取消"}
                          << QStringList{"1.5s", "1.5s"} << 0;
    // Row 0 was done before the stop and keeps it. Row 1 had only started, so it is cancelled with
    // an empty elapsed time.
    QTest::newRow("done before the stop stays done")
        << 2 << QStringList{"s0", "f0", "f0", "f0", "e0:3:0", "s1", "stop"}
        << QList<long long>{0, 1, 2, 3} << QStringList{"完成", "已取消"} << QStringList{"1.5s", ""}
        << 0;
    // The failure stage set before the stop is kept. The waiting row 1 is cancelled.
    QTest::newRow("failure stage survives the stop")
        << 2 << QStringList{"s0", "g0:失败 · 发生异常", "stop"} << QList<long long>{0}
        << QStringList{"失败 · 发生异常", "已取消"} << QStringList{"", "-"} << 0;
    // Every report for row 7, which does not exist, changes nothing.
    QTest::newRow("reports for unknown rows")
        << 1 << QStringList{"s7", "g7:渲染中", "e7:3:0", "s0", "f0", "f0", "f0", "e0:3:0"}
        << QList<long long>{0, 1, 2, 3} << QStringList{"完成"} << QStringList{"1.5s"} << 1;
}

void TestBatchRun::reports() {
    QFETCH(int, rows);
    QFETCH(QStringList, events);
    QFETCH(QList<long long>, progress);
    QFETCH(QStringList, status);
    QFETCH(QStringList, elapsed);
    QFETCH(int, completions);
    TaskList list;
    fill(list, nk_, rows, 3);
    BatchRun run(list);
    QList<long long> seen;
    connect(&run, &BatchRun::progress_changed, this, [&](long long done, long long total) {
        seen << done;
        QCOMPARE(total, 3LL * rows);
    });
    QSignalSpy complete(&run, &BatchRun::completed);
    QList<int> all;
    for (int r = 0; r < rows; ++r)
        all << r;
    run.begin(run.plan(all), RunScope::All);
    play(run, events);
    QCOMPARE(seen, progress);
    QCOMPARE(statuses(list), status);
    QStringList shown;
    for (int r = 0; r < rows; ++r)
        shown << list.at(r).elapsed_text();
    QCOMPARE(shown, elapsed);
    QCOMPARE(complete.size(), completions);
    // complete() agrees with whether the completed signal fired.
    QCOMPARE(run.complete(), completions > 0);
}

void TestBatchRun::stop_marks_data() {
    QTest::addColumn<bool>("ran");
    QTest::addColumn<QStringList>("after");
    // Rows before the stop: 等待, 渲染中 · 2/3, 完成, 失败, 已取消, 脚本不存在. With a run of
    // rows 0-4 only, row 5 lies outside it and stays as it is.
    QTest::newRow("last run") << true << QStringList{"已取消", "已取消", "完成",
                                                     "失败",   "已取消", "脚本不存在"};
    // Without begin, stop marks every row that has not ended, the missing-script row included. In
    // both cases done and failed rows stay as they are.
    QTest::newRow("never ran: every row")
        << false << QStringList{"已取消", "已取消", "完成", "失败", "已取消", "已取消"};
}

void TestBatchRun::stop_marks() {
    QFETCH(bool, ran);
    QFETCH(QStringList, after);
    TaskList list;
    fill(list, nk_, 6, 3);
    BatchRun run(list);
    if (ran)
        run.begin(run.plan({0, 1, 2, 3, 4}), RunScope::All);
    // The statuses are set after begin, because planning resets the planned rows to waiting.
    list.set_status(1, TaskStatus::running(StageReport::rendering(2, 3)));
    list.set_status(2, TaskStatus::done());
    list.set_status(3, TaskStatus::failed());
    list.set_status(4, TaskStatus::cancelled());
    list.set_status(5, TaskStatus::failed(TaskStatus::Reason::ScriptMissing));
    run.stop();
    QCOMPARE(statuses(list), after);
    QVERIFY(run.stopped());
}

void TestBatchRun::finish_texts_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<RunScope>("scope");
    QTest::addColumn<QString>("text");
    QTest::newRow("one of all") << 1 << RunScope::All << "任务渲染完成";
    QTest::newRow("one selected") << 1 << RunScope::Selected << "任务渲染完成";
    QTest::newRow("single") << 1 << RunScope::Single << "任务渲染完成";
    QTest::newRow("three selected") << 3 << RunScope::Selected << "选中任务渲染完成";
    QTest::newRow("three of all") << 3 << RunScope::All << "全部渲染完成";
}

void TestBatchRun::finish_texts() {
    QFETCH(int, rows);
    QFETCH(RunScope, scope);
    QFETCH(QString, text);
    TaskList list;
    fill(list, nk_, rows, 1);
    BatchRun run(list);
    QList<int> all;
    for (int r = 0; r < rows; ++r)
        all << r;
    // finish_text depends on the row count and the scope given to begin.
    run.begin(run.plan(all), scope);
    QCOMPARE(run.finish_text(), text);
}

void TestBatchRun::list_changes() {
    TaskList list;
    fill(list, nk_, 6, 3);
    QList<std::pair<int, int>> removed;
    connect(&list, &TaskList::about_to_remove, this, [&](int first, int last) {
        removed.append({first, last});
    });
    QSignalSpy changed(&list, &TaskList::changed);
    list.set_first(0, QStringLiteral("7"));
    // Setting the same value again emits no changed signal.
    list.set_first(0, QStringLiteral("7")); // unchanged: no report
    QCOMPARE(changed.size(), 1);
    list.set_last(5, QStringLiteral("last"));
    // Duplicates and the out-of-range 9 are dropped. The rest are removed as contiguous ranges
    // from the bottom up, first 4 and then 1 to 2.
    list.remove_rows({4, 1, 2, 4, 9});
    QCOMPARE(removed, (QList<std::pair<int, int>>{{4, 4}, {1, 2}}));
    QCOMPARE(list.size(), 3);
    // Rows 0, 3 and 5 remain and keep their values.
    QCOMPARE(list.at(0).first, QStringLiteral("7"));
    QCOMPARE(list.at(2).last, QStringLiteral("last"));
    QCOMPARE(list.records().size(), 3);
    list.clear();
    QCOMPARE(list.size(), 0);
}

void TestBatchRun::tasks_from_scripts_and_records() {
    // first comes from the script's first_frame, the nodes are the script's Write names, and the
    // first node is chosen.
    const Task t = task_for_script(nk_);
    QCOMPARE(t.first, QStringLiteral("5"));
    QVERIFY(t.last.isEmpty());
    QVERIFY(!t.first_missing);
    QVERIFY(t.last_missing);
    QCOMPARE(t.nodes, (QStringList{"W1", "W2"}));
    QCOMPARE(t.node_name(), QStringLiteral("W1"));
    QCOMPARE(t.elapsed_text(), QStringLiteral("-"));

    // A record's node picks that node. An empty node falls back to the first one.
    QCOMPARE(task_for_record({nk_, "1", "", "W2"}).node_name(), QStringLiteral("W2"));
    QCOMPARE(task_for_record({nk_, "1", "", ""}).node_name(), QStringLiteral("W1"));
    // A node the script lost stays selectable after the script's own.
    const Task gone = task_for_record({nk_, "", "9", "Old"});
    QCOMPARE(gone.nodes, (QStringList{"W1", "W2", "Old"}));
    QCOMPARE(gone.node_name(), QStringLiteral("Old"));
    QVERIFY(gone.first_missing);
    QVERIFY(!gone.last_missing);
    // A script that does not exist gives no nodes, so node is -1 and the node name is empty.
    const Task none = task_for_record({dir_.filePath("missing.nk"), "1", "2", ""});
    QCOMPARE(none.node, -1);
    QVERIFY(none.node_name().isEmpty());
}

MORVANE_TEST_MAIN(TestBatchRun, QCoreApplication)
#include "test_batch_run.moc"
