/*
 * Runs batches through SlurmEngine, most on the single-node cluster the test command starts and
 * the rest against fake sbatch, squeue, scontrol and scancel scripts in a tools folder. The Nuke
 * simulator stands in for Nuke, writes real frames and records the frame ranges it was called with
 * in the file named by NUKE_SIM_ARGS_FILE. Each test gets a fresh temporary folder in init();
 * batch() builds a Batch whose farm folder and render log live there, script() writes a .nk whose
 * "# sim:" lines drive the simulator, and left_batch() leaves a batch recorded as running so later
 * code can take it up. Tests that need the real cluster skip when cluster_up() is false.
 */
#include "common/batch_harness.h"
#include "common/fake_slurm.h"
#include "common/full_disk.h"
#include "common/process_probe.h"
#include "common/test_env.h"
#include "core/batch/launch_settings.h"
#include "core/batch/row_checks.h"
#include "core/farm/batch_record.h"
#include "core/farm/slurm_engine.h"
#include "core/farm/slurm_tools.h"
#include "core/history/history_recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <thread>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace morvane;
using namespace morvane::test;

namespace {

// The farm tests need the single-node cluster that the test command starts.
bool cluster_up() {
    // Both are needed: SLURM_CONF points the Slurm tools at the test cluster, and an empty path,
    // with no tools folder given, is read as sbatch not being found.
    return qEnvironmentVariableIsSet("SLURM_CONF") &&
           !SlurmTools::path(QStringLiteral("sbatch"), QString()).isEmpty();
}

// Waits up to 30 seconds and returns only standard output; a tool that fails or runs too long
// gives whatever it had written, often nothing.
QByteArray run_tool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(SlurmTools::path(tool, QString()), args);
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// squeue's "name|reason" lines of the cluster's jobs still waiting or running, one per element.
QByteArray queue_reasons() {
    // -h drops the header and -r lists array elements one per line; the format gives name, state
    // and reason, for example "morvane:pa.nk|PENDING|Licenses".
    return run_tool(QStringLiteral("squeue"), {"-h", "-r", "-o", "%j|%T|%r"});
}

// The job of `nk`'s first row over frames 1..`last`, planned at `row`, of task `id`.
RenderJob job_for(const QString& nk, int row, TaskId id, int last) {
    // check_row plans the row as the window would, from the script, frames 1 to last and the write
    // node Write1; only the job is kept, and it is given the task id.
    RenderJob j =
        check_row(row, {nk, QStringLiteral("1"), QString::number(last), QStringLiteral("Write1")})
            .job;
    j.id = id;
    return j;
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so checks with contains() fail plainly instead
    // of stopping the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the value at `path` (keys and list indexes) inside `v`.
QJsonValue with_value(const QJsonValue& v, QStringList path, const QJsonValue& value) {
    // Each level is rebuilt on the way back up, since QJsonObject and QJsonArray are values: the
    // path tasks/0/first returns a new root whose tasks[0].first is replaced.
    if (path.isEmpty())
        return value;
    const QString key = path.takeFirst();
    if (v.isArray()) {
        QJsonArray a = v.toArray();
        // Inside an array the key is an index, so "0" picks the first element.
        a[key.toInt()] = with_value(a[key.toInt()], path, value);
        return a;
    }
    QJsonObject o = v.toObject();
    o[key] = with_value(o.value(key), path, value);
    return o;
}

#if defined(Q_OS_UNIX)
// Opens each FIFO's other end after `delay_ms`, which frees a reader stuck in its open.
std::thread free_fifos_later(const QStringList& fifos, int delay_ms) {
    // The names are encoded before the thread starts, so the thread holds only its own copies.
    QList<QByteArray> names;
    for (const QString& f : fifos)
        names << QFile::encodeName(f);
    // The thread is handed back to the caller, which must join it before it is destroyed, or
    // std::terminate is called.
    return std::thread([names, delay_ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        for (const QByteArray& n : names) {
            // On Linux, opening a FIFO read-write does not wait for a peer, and the open end lets
            // a reader blocked in its own open return; it is held for 50 ms so that reader gets
            // through.
            const int fd = ::open(n.constData(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ::close(fd);
            }
        }
    });
}
#endif

} // namespace

// Batches on a real Slurm cluster, the simulator standing in for Nuke and writing real frames.
class TestSlurmEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void chunks_render_across_the_cluster();
    void failed_chunk_retried_alone();
    void farm_attempts_recorded_with_job_node_and_log();
    void many_chunks_retried_at_once();
    void hung_chunk_is_cancelled();
    void cancel_ends_every_job();
    void queued_chunk_shows_queued();
    void missing_sbatch_is_a_clear_failure();
    void attach_to_a_batch_left_running();
    void scripts_outside_the_farm_paths();
    void record_is_untrusted_data();
    void record_is_untrusted();
    void take_up_runs_the_users_command_only();
    void farm_files_never_block();
    void lost_status_judged_by_output();
    void farm_folder_with_pattern_characters();
    void full_farm_folder_submits_nothing();
    void submit_error_kept_whole();
    void double_interrupt_closes_the_record();
    void licences_limit_renders_at_once();
    void added_tasks_recorded_and_taken_up();
    void pause_holds_waiting_arrays();
    void stopping_a_task_cancels_its_jobs_only();
    void stopped_task_not_taken_up();
    void task_run_again_recorded_once();
    void pause_refused_by_slurm_is_reported();

private:
    // A batch of one task that the fake tools in `tools` took, left running as the program
    // quits: `*dir` is the folder holding its record.
    void left_batch(const QString& tools, const QString& nk, QString* dir);
    RenderEngine::Launch user_settings() const;
    std::unique_ptr<Batch> batch(const QString& tools_dir = QString());
    QString script(const QString& name, int last, const QStringList& sim);
    // The farm settings of `batch()`, for an engine of its own.
    SlurmSettings farm() const;
    // The Batch's own farm engine, whose batch_dir() holds the record, the chunk logs and the
    // status files.
    SlurmEngine& slurm(Batch& b) { return b.farm(); }

    // Made again for each test, so records, logs and farm folders never carry over from one test
    // to the next.
    std::unique_ptr<QTemporaryDir> dir_;
    // The simulator's arguments file; called_ranges() reads back from it the frame ranges that
    // were rendered.
    QString args_file_;
};

void TestSlurmEngine::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    args_file_ = dir_->filePath(QStringLiteral("args.txt"));
    // Set in the environment before any batch starts, so every simulator run, on the farm or not,
    // inherits it.
    qputenv("NUKE_SIM_ARGS_FILE", args_file_.toUtf8());
}

void TestSlurmEngine::cleanup() {
    // Cleared between tests; init() sets it again for the next test's folder.
    qunsetenv("NUKE_SIM_ARGS_FILE");
}

SlurmSettings TestSlurmEngine::farm() const {
    SlurmSettings s;
    s.farm_dir = dir_->filePath(QStringLiteral("farm"));
    // The farm is polled every 200 ms, so even the short timeouts here span several polls.
    s.poll_ms = 200;
    return s;
}

std::unique_ptr<Batch> TestSlurmEngine::batch(const QString& tools_dir) {
    SlurmSettings s = farm();
    // An empty tools_dir leaves the engine to find the real Slurm tools; a folder of fake scripts
    // replaces them.
    s.tools_dir = tools_dir;
    auto b = std::make_unique<Batch>(s);
    // The same file user_settings() names, so engines built either way write one log that the
    // tests read back.
    b->settings.log_file = dir_->filePath(QStringLiteral("render.log"));
    return b;
}

QString TestSlurmEngine::script(const QString& name, int last, const QStringList& sim) {
    const QString path = dir_->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The frames go into a folder named after the script, e.g. a.nk writes a/x.####.exr, so
    // scripts never share output files.
    const QByteArray out = QFileInfo(name).completeBaseName().toUtf8() + "/x.####.exr";
    // A Root over frames 1 to last and one Write1 node; "# sim: output" tells the simulator where
    // frames go, and each entry of sim becomes one more instruction such as "render 20" or
    // "fail-frame 5".
    f.write("Root {\n first_frame 1\n last_frame " + QByteArray::number(last) +
            "\n}\nWrite {\n file " + out + "\n name Write1\n}\n# sim: output " + out + "\n");
    for (const QString& l : sim)
        f.write("# sim: " + l.toUtf8() + "\n");
    return path;
}

// Two scripts in chunks of four: every chunk an array element, the rows 完成 with their counts,
// one log block per chunk naming its job.
void TestSlurmEngine::chunks_render_across_the_cluster() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    auto b = batch();
    const int a = b->tasks_add(script("a.nk", 10, {"render 20"}), 1, 10);
    const int c = b->tasks_add(script("c.nk", 6, {"render 20"}), 1, 6);
    // Chunks of four split 1-10 into 1-4, 5-8 and 9-10, and 1-6 into 1-4 and 5-6: five simulator
    // calls, five log blocks and one array per task, two in batch.json.
    b->start({a, c}, VerdictRules{}, 4);
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 2 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(a).status), QStringLiteral("完成"));
    QCOMPARE(status_text(b->tasks.at(c).status), QStringLiteral("完成"));
    QCOMPARE(b->tasks.at(a).frames_counted, 10);
    QCOMPARE(b->tasks.at(c).frames_counted, 6);
    QCOMPARE(b->run.done(), 16);
    QStringList calls = called_ranges(args_file_);
    // Sorted because the chunks on the cluster end in any order.
    std::sort(calls.begin(), calls.end());
    QCOMPARE(calls, (QStringList{"1-4", "1-4", "5-6", "5-8", "9-10"}));
    QFile log(b->settings.log_file);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QCOMPARE(text.count(QStringLiteral("SLURM JOB: ")), 5);
    QCOMPARE(text.count(QStringLiteral("CMD: ")), 5);
    QCOMPARE(text.count(QStringLiteral("=== Done (ret=0)")), 5);
    // The batch's folder records its jobs.
    QFile record(QDir(slurm(*b).batch_dir()).filePath(QStringLiteral("batch.json")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(record.readAll()).object().value("jobs").toArray().size(), 2);
}

void TestSlurmEngine::failed_chunk_retried_alone() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    auto b = batch();
    const int row = b->tasks_add(script("f.nk", 8, {"fail-frame 5", "render 20"}), 1, 8);
    b->start({row}, VerdictRules{}, 4);
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("失败 · 缺帧 1"));
    QStringList calls = called_ranges(args_file_);
    std::sort(calls.begin(), calls.end());
    // Frame 5 fails, so chunk 5-8 ends one frame short and a retry is sent for frame 5 alone; that
    // fails too, and after the single retry (重试 1/1) the row ends with one missing frame.
    QCOMPARE(calls, (QStringList{"1-4", "5", "5-8"}));
    QVERIFY(b->notes.contains(QStringLiteral("任务1 第1次重试：帧 5")));
    QVERIFY(b->stages.contains(QStringLiteral("重试 1/1")));
    QCOMPARE(b->run.done(), 8);
}

// Each array element's attempt reaches the history with its Slurm job, its node and its log
// file; the frames keep Nuke's time and the attempt that rendered them.
void TestSlurmEngine::farm_attempts_recorded_with_job_node_and_log() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    auto b = batch();
    const QString path = dir_->filePath(QStringLiteral("history.sqlite"));
    // Built before the batch starts so it sees every attempt; flush() writes out what it holds
    // before the store is opened and read.
    HistoryRecorder recorder(b->controller, b->tasks, path);
    QSignalSpy logs(&b->controller, &BatchController::task_log);
    const int row = b->tasks_add(script("f.nk", 8, {"fail-frame 5", "render 20"}), 1, 8);
    b->start({row}, VerdictRules{}, 4);
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 60000);
    recorder.flush();
    QVERIFY(!recorder.failed());

    HistoryStore s;
    QVERIFY2(s.open(path), qPrintable(s.error()));
    const QList<HistoryBatch> batches = s.batches().value_or(QList<HistoryBatch>{});
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches[0].engine, QStringLiteral("slurm"));
    const QList<HistoryTask> tasks = s.tasks(batches[0].id).value_or(QList<HistoryTask>{});
    QCOMPARE(tasks.size(), 1);
    const QList<HistoryAttempt> attempts =
        s.attempts(tasks[0].id).value_or(QList<HistoryAttempt>{});
    QStringList seen;
    QSet<QString> jobs;
    // The node is compared with the short host name, the part before the first dot, as the
    // cluster's single node runs on this machine.
    const QString node = QHostInfo::localHostName().section(u'.', 0, 0);
    for (const HistoryAttempt& a : attempts) {
        seen << QStringLiteral("%1:%2").arg(a.retry).arg(a.frames);
        // An array element's id has the form job_index, such as 123_0.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+_\\d+$")).match(a.slurm_job).hasMatch(),
                 qPrintable(a.slurm_job));
        jobs.insert(a.slurm_job);
        QCOMPARE(a.slurm_node, node);
        QVERIFY(a.started.isValid() && a.ended.isValid() && a.started <= a.ended);
        // Its log is the element's own output, inside the batch's folder.
        QVERIFY(a.log_path.startsWith(slurm(*b).batch_dir()));
        QVERIFY2(read_all(a.log_path).contains(a.first_error.isEmpty() ? "Frame " : "ERROR"),
                 qPrintable(a.log_path));
        // Only the attempts covering frame 5 carry an error, as fail-frame 5 fails that frame
        // alone.
        QCOMPARE(a.first_error.isEmpty(), !(a.first <= 5 && a.last >= 5));
    }
    std::sort(seen.begin(), seen.end());
    // Each attempt as retry:range: 1-4 and 5-8 from the first pass, and 5 from the single retry.
    QCOMPARE(seen, (QStringList{"0:1-4", "0:5-8", "1:5"}));
    QCOMPARE(jobs.size(), 3);
    // The rows' log list names each element's log.
    QCOMPARE(logs.count(), 3);

    QHash<qint64, HistoryAttempt> by_id;
    for (const HistoryAttempt& a : attempts)
        by_id.insert(a.id, a);
    const QList<HistoryFrame> frames = s.frames(tasks[0].id).value_or(QList<HistoryFrame>{});
    // Seven frames: 1-4 and 6-8; frame 5 failed in both attempts that rendered it.
    QCOMPARE(frames.size(), 7);
    for (const HistoryFrame& f : frames) {
        QVERIFY(f.number.has_value());
        // With "render 20" every frame takes 20 ms, kept as 0.02 seconds.
        QCOMPARE(f.took, std::optional<double>(0.02));
        QVERIFY(by_id.contains(f.attempt_id));
        QVERIFY(by_id[f.attempt_id].first <= *f.number && *f.number <= by_id[f.attempt_id].last);
    }
}

// Retries submitted while the engine goes over the jobs it watches: six tasks whose chunks all
// fail together.
void TestSlurmEngine::many_chunks_retried_at_once() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    auto b = batch();
    QList<int> rows;
    for (int i = 0; i < 6; ++i)
        rows << b->tasks_add(
            script(QStringLiteral("r%1.nk").arg(i), 2, {"fail-frame 2", "render 1"}), 1, 2);
    // Each script fails frame 2 and chunks hold one frame, so every task runs frame 2 once and
    // retries it once: twelve calls for frame 2 over six tasks, with all six retries due at the
    // same time.
    b->start(rows, VerdictRules{}, 1);
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 6 && b->idle(), 90000);
    for (int r : rows)
        QCOMPARE(status_text(b->tasks.at(r).status), QStringLiteral("失败 · 缺帧 1"));
    QCOMPARE(called_ranges(args_file_).count(QStringLiteral("2")), 12);
}

void TestSlurmEngine::hung_chunk_is_cancelled() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    auto b = batch();
    const int row = b->tasks_add(script("h.nk", 6, {"hang-after 2", "render 20"}), 1, 6);
    VerdictRules rules;
    // No retries and a 2-second stall limit: the simulator writes two frames and then hangs, so
    // the chunk is ended after two seconds without output, with two frames counted.
    rules.retries = 0;
    rules.stall_timeout = 2;
    b->start({row}, rules);
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("失败 · 卡住"));
    QVERIFY(b->notes.contains(QStringLiteral("任务1 卡住 2 秒无输出，已结束")));
    QCOMPARE(b->tasks.at(row).frames_counted, 2);
}

// 停止 / Ctrl+C: every job of the batch is cancelled, the simulator's helper goes with it.
void TestSlurmEngine::cancel_ends_every_job() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    const QString pid_file = dir_->filePath(QStringLiteral("helper.pid"));
    auto b = batch();
    // spawn starts a long-lived helper process that writes its pid to pid_file; it must end along
    // with the job.
    const int row = b->tasks_add(
        script("long.nk", 40, {QStringLiteral("spawn %1 60000").arg(pid_file), "render 500"}), 1,
        40);
    const int other = b->tasks_add(script("next.nk", 40, {"render 500"}), 1, 40);
    // Chunks of 20 frames at 500 ms each keep both tasks rendering long enough to be stopped part
    // way.
    b->start({row, other}, VerdictRules{}, 20);
    QTRY_VERIFY_WITH_TIMEOUT(b->run.done() > 0, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(read_pid_file(pid_file) > 0, 60000);
    const qint64 helper = read_pid_file(pid_file);
    // The guard still ends the helper if a check fails before it is gone, so it never outlives the
    // run.
    auto leftover = qScopeGuard([helper] { end_leftover(helper); });
    QElapsedTimer t;
    t.start();
    b->controller.stop();
    QTRY_VERIFY_WITH_TIMEOUT(b->idle(), 30000);
    // Stopping must cancel the jobs, not wait for their chunks to finish.
    QVERIFY(t.elapsed() < 25000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("已取消"));
    // Waits until live_pgid(helper) is negative, which the test takes as the helper's process
    // group having ended.
    QTRY_VERIFY_WITH_TIMEOUT(live_pgid(helper) < 0, 10000);
    // Slurm has no job of the batch left running.
    QFile record(QDir(slurm(*b).batch_dir()).filePath(QStringLiteral("batch.json")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    QStringList ids;
    for (const QJsonValue& j :
         QJsonDocument::fromJson(record.readAll()).object().value("jobs").toArray())
        ids << j.toObject().value("job").toString();
    // The job ids come from the record, and -r shows each element, so any element still running or
    // waiting fails the check.
    const QByteArray left =
        run_tool(QStringLiteral("squeue"), {"-h", "-r", "-j", ids.join(u','), "-o", "%i|%T"});
    QVERIFY2(!left.contains("RUNNING") && !left.contains("PENDING"), left.constData());
}

// With the node's processors taken, a chunk waits in the queue and its row says so.
void TestSlurmEngine::queued_chunk_shows_queued() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    // The filler asks for as many tasks as this machine has threads, taking the single node's
    // processors, so the batch's chunk has to wait in the queue.
    const QByteArray filler =
        run_tool(QStringLiteral("sbatch"),
                 {"--parsable", QStringLiteral("--ntasks=%1").arg(QThread::idealThreadCount()),
                  "--output=/dev/null", "--wrap", "sleep 60"})
            .trimmed();
    QVERIFY(!filler.isEmpty());
    // Cancels the filler if the test stops before it is released by hand.
    auto cancel_filler =
        qScopeGuard([&] { run_tool(QStringLiteral("scancel"), {QString::fromUtf8(filler)}); });
    auto b = batch();
    const int row = b->tasks_add(script("q.nk", 2, {"render 10"}), 1, 2);
    b->start({row}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(b->stages.contains(QStringLiteral("排队中")), 20000);
    QCOMPARE(b->ended, 0);
    // Released by hand so the waiting chunk can run and the row end 完成.
    cancel_filler.dismiss();
    run_tool(QStringLiteral("scancel"), {QString::fromUtf8(filler)});
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("完成"));
}

// Without sbatch a farm batch is refused before anything starts; an engine handed jobs all the
// same ends at once, each task failed with the reason.
void TestSlurmEngine::missing_sbatch_is_a_clear_failure() {
    QTemporaryDir empty_tools;
    auto b = batch(empty_tools.path());
    const int row = b->tasks_add(script("m.nk", 4, {"render 10"}), 1, 4);
    // A tools folder without sbatch: the controller refuses before anything runs, records one
    // NoSbatch refusal and leaves the row waiting.
    QVERIFY(!b->controller.start({row}, RunScope::All, b->settings));
    QCOMPARE(b->refusals.size(), 1);
    QCOMPARE(b->refusals[0].launch.problem, LaunchProblem::NoSbatch);
    QCOMPARE(b->tasks.at(row).status.kind, TaskStatus::Kind::Waiting);

    SlurmEngine& engine = slurm(*b);
    engine.set_settings(b->settings.farm);
    // The engine is then driven directly, past the controller's check, to see it fail the job by
    // itself within three seconds.
    QSignalSpy ends(&engine, &RenderEngine::task_finished);
    QStringList notes;
    connect(&engine, &RenderEngine::task_note, &engine,
            [&notes](int, const QString& text) { notes << text; });
    RenderEngine::Launch l = user_settings();
    const Task& task = b->tasks.at(row);
    // The job is planned as the controller would plan it, from the row's script, frames and node.
    l.jobs = {check_row(row, {task.nk, task.first, task.last, task.node_name()}).job};
    l.jobs[0].id = task.id;
    QElapsedTimer t;
    t.start();
    engine.launch(l);
    QTRY_VERIFY_WITH_TIMEOUT(ends.size() == 1 && !engine.busy(), 5000);
    QVERIFY(t.elapsed() < 3000);
    const JobResult r = engine.result(task.id).value_or(JobResult{});
    QCOMPARE(status_text(r.status), QStringLiteral("失败 · 提交失败"));
    notes << r.notes;
    QVERIFY(notes.join(u'\n').contains(QStringLiteral("任务1 提交失败：找不到 sbatch")));
    // No simulator ever ran, so the arguments file was never written.
    QVERIFY(!QFile::exists(args_file_));
}

// The program quits and leaves its batch on the cluster; a later start takes it up again from the
// batch's folder and sees it through.
void TestSlurmEngine::attach_to_a_batch_left_running() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    const QString nk = script("left.nk", 6, {"render 300"});
    QString dir;
    {
        auto b = batch();
        const int row = b->tasks_add(nk, 1, 6);
        // Leaving this scope stands for quitting: the jobs keep running and the record stays open,
        // as open_batches shows next.
        b->start({row}, VerdictRules{}, 3);
        QTRY_VERIFY_WITH_TIMEOUT(b->run.done() > 0, 60000);
        dir = slurm(*b).batch_dir();
    } // quit without cancelling
    QCOMPARE(SlurmEngine::open_batches(dir_->filePath(QStringLiteral("farm"))), QStringList{dir});

    auto b = batch();
    const int row = b->tasks_add(nk, 1, 6);
    // take_up reads the record in dir and watches its jobs to the end; once the task is done, the
    // batch is no longer listed as open.
    QVERIFY(b->controller.take_up(dir, b->settings));
    QCOMPARE(b->tasks.size(), 1); // the record's script is the row's own
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("完成"));
    QCOMPARE(b->tasks.at(row).frames_counted, 6);
    QCOMPARE(b->run.done(), 6);
    QVERIFY(SlurmEngine::open_batches(dir_->filePath(QStringLiteral("farm"))).isEmpty());
    QString error;
    // Attaching a folder that holds no record fails with an error naming that folder.
    QVERIFY(!slurm(*b).attach(dir_->filePath("nothing"), user_settings(), {}, &error));
    QVERIFY(error.contains(dir_->filePath("nothing")));
}

// With farm-visible folders configured, a script outside them is not submitted.
void TestSlurmEngine::scripts_outside_the_farm_paths() {
    // An empty list allows any path; a prefix matches only at a folder boundary, so /shows covers
    // /shows/a but not /showsX, with or without its trailing slash.
    QVERIFY(inside_farm_paths("/shows/a/b.nk", {}));
    QVERIFY(inside_farm_paths("/shows/a/b.nk", {"/mnt", "/shows"}));
    QVERIFY(inside_farm_paths("/shows/a/b.nk", {"/shows/"}));
    QVERIFY(!inside_farm_paths("/showsX/b.nk", {"/shows"}));
    QVERIFY(!inside_farm_paths("/home/me/b.nk", {"/shows"}));

    QTemporaryDir tools; // nothing may reach Slurm
    fake_tools(tools.path());
    auto b = batch(tools.path());
    // Only /shows is farm-visible while the script lives in the temporary folder, so the task
    // fails before submission and the fake sbatch leaves no arguments file.
    b->settings.farm.visible_paths = {QStringLiteral("/shows")};
    const int row = b->tasks_add(script("o.nk", 2, {"render 10"}), 1, 2);
    b->start({row}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 5000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("失败"));
    QVERIFY(b->notes.join(u'\n').contains(QStringLiteral("未提交：脚本不在农场共享路径内")));
    QVERIFY(!QFile::exists(QDir(tools.path()).filePath("sbatch.args")));
}

void TestSlurmEngine::left_batch(const QString& tools, const QString& nk, QString* dir) {
    // The fake squeue reports element 4242_0 as running, so the batch stays open; the helper waits
    // until the record holds job 4242, then leaves its scope without stopping.
    write_all(QDir(tools).filePath("squeue.out"), "4242_0|RUNNING|None\n");
    auto b = batch(tools);
    const int row = b->tasks_add(nk, 1, 4);
    b->start({row}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(
        read_all(QDir(slurm(*b).batch_dir()).filePath("batch.json")).contains("4242"), 5000);
    *dir = slurm(*b).batch_dir();
}

// Launch settings as the user gives them: the simulator as Nuke with --cont and the test's render
// log; take-up tests check that these win over what a record names.
RenderEngine::Launch TestSlurmEngine::user_settings() const {
    RenderEngine::Launch l;
    l.cmd = SIM;
    l.front_flags = {QStringLiteral("--cont")};
    l.log_file = dir_->filePath(QStringLiteral("render.log"));
    return l;
}

// A record someone changed on the shared folder is refused as a whole, naming the folder and
// what is wrong, and is never offered.
void TestSlurmEngine::record_is_untrusted_data() {
    // Each row edits one field of a good record at a slash-separated path, or names a case
    // starting with @ that is built by hand; reason is a piece of the expected refusal text.
    QTest::addColumn<QString>("path"); // where the record is changed, or a special case
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("reason");
    QTest::newRow("frame as text")
        << "tasks/0/first" << QByteArray("\"1\"") << "tasks[0].first 不是整数";
    QTest::newRow("jobs not a list") << "jobs" << QByteArray("{}") << "jobs 不是列表";
    QTest::newRow("open as text") << "open" << QByteArray("\"yes\"") << "open 不是真假值";
    QTest::newRow("script as number") << "tasks/0/script" << QByteArray("7") << "script 不是文字";
    QTest::newRow("row negative") << "tasks/0/row" << QByteArray("-1") << "row 超出范围";
    QTest::newRow("frame past a million")
        << "tasks/0/last" << QByteArray("2000000") << "tasks[0].last 超出范围";
    QTest::newRow("first after last") << "tasks/0/first" << QByteArray("9") << "帧范围不对";
    QTest::newRow("element outside its task")
        << "jobs/0/elements/0" << QByteArray("[0,1,99]") << "超出任务的帧范围";
    QTest::newRow("element of no chunk")
        << "jobs/0/elements/0" << QByteArray("[3,1,2]") << "elements[0] 超出范围";
    // Job ids are passed to Slurm tools, so one that reads like an option is refused.
    QTest::newRow("job id an option")
        << "jobs/0/job" << QByteArray("\"-u root\"") << "不是 Slurm 作业号";
    QTest::newRow("attempt out of range")
        << "jobs/0/attempt" << QByteArray("99") << "attempt 超出范围";
    QTest::newRow("job of no task") << "jobs/0/row" << QByteArray("5") << "不是记录里的任务";
    QTest::newRow("script not a .nk") << "tasks/0/script" << QByteArray("\"/bin/sh\"") << ".nk";
    QTest::newRow("script not there")
        << "tasks/0/script" << QByteArray("\"/nowhere/x.nk\"") << "脚本不存在";
    QTest::newRow("node an option") << "tasks/0/node" << QByteArray("\"-X\"") << "不是节点名";
    QTest::newRow("cancelled as text")
        << "tasks/0/cancelled" << QByteArray("\"no\"") << "cancelled 不是真假值";
    QTest::newRow("held as a number") << "jobs/0/held" << QByteArray("1") << "held 不是真假值";
    QTest::newRow("retries past the cap")
        << "rules/retries" << QByteArray("1000") << "retries 超出范围";
    QTest::newRow("log linked out of the folder")
        << "@link" << QByteArray() << "s1_0.log 指向批次文件夹之外";
    QTest::newRow("oversized") << "@oversized" << QByteArray() << "batch.json 文件过大";
    QTest::newRow("too many jobs") << "@jobs" << QByteArray() << "jobs 项数不对";
    QTest::newRow("record a FIFO") << "@fifo" << QByteArray() << "不是普通文件";
}

void TestSlurmEngine::record_is_untrusted() {
    QFETCH(QString, path);
    QFETCH(QByteArray, value);
    QFETCH(QString, reason);
    const QString tools = dir_->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    fake_tools(tools);
    const QString nk = script("u.nk", 4, {"render 10"});
    QString dir;
    left_batch(tools, nk, &dir);
    // QVERIFY inside left_batch returns only from the helper, so the test has to stop here itself.
    if (QTest::currentTestFailed())
        return;
    const QString farm = dir_->filePath(QStringLiteral("farm"));
    // Before the change the record is offered, so the refusal below comes from the change alone.
    QCOMPARE(SlurmEngine::open_batches(farm), QStringList{dir});

    const QString record = QDir(dir).filePath("batch.json");
    const QJsonObject good = QJsonDocument::fromJson(read_all(record)).object();
    if (path == u"@link") {
        QFile outside(dir_->filePath("outside.log"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        // s1_0.log, the first chunk's log, becomes a link to a file outside the batch's folder.
        QVERIFY(QFile::link(outside.fileName(), QDir(dir).filePath("s1_0.log")));
    } else if (path == u"@oversized") {
        QJsonObject big = good;
        // 17 MiB of padding makes the record too large to be read.
        big["padding"] = QString(17 * 1024 * 1024, u'x');
        write_all(record, QJsonDocument(big).toJson(QJsonDocument::Compact));
    } else if (path == u"@jobs") {
        QJsonObject many = good;
        QJsonArray jobs;
        const QJsonObject one = good["jobs"].toArray()[0].toObject();
        // One job more than MAX_RECORD_JOBS, each copy given its own number so they differ.
        for (int i = 0; i < MAX_RECORD_JOBS + 1; ++i) {
            QJsonObject j = one;
            j["number"] = i + 1;
            jobs.append(j);
        }
        many["jobs"] = jobs;
        write_all(record, QJsonDocument(many).toJson(QJsonDocument::Compact));
    } else if (path == u"@fifo") {
#if defined(Q_OS_UNIX)
        QVERIFY(QFile::remove(record));
        // The record is replaced by a FIFO of the same name, which an ordinary open for reading
        // would wait on.
        QCOMPARE(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
#else
        QSKIP("FIFOs are POSIX");
#endif
    } else {
        // Wrapping the value in brackets lets fromJson parse a bare value such as 7 or "1".
        const QJsonValue v = QJsonDocument::fromJson("[" + value + "]").array()[0];
        write_all(record, QJsonDocument(with_value(good, path.split(u'/'), v).toObject()).toJson());
    }

    QStringList refused;
    // open_batches offers nothing and lists one refusal that names both the folder and the reason.
    QVERIFY(SlurmEngine::open_batches(farm, &refused).isEmpty());
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused[0].contains(dir) && refused[0].contains(reason), qPrintable(refused[0]));
    auto b = batch(tools);
    QString error;
    int asked = 0;
    // attach must refuse before it asks the callback to match any task, so asked stays 0 and the
    // engine stays idle.
    QVERIFY(!slurm(*b).attach(
        dir, user_settings(),
        [&asked](const QString&, int) {
            ++asked;
            return std::pair(0, TaskId(1));
        },
        &error));
    QVERIFY2(error.contains(dir) && error.contains(reason), qPrintable(error));
    QCOMPARE(asked, 0);
    QVERIFY(!slurm(*b).busy());
}

// The command, arguments and log named in a record are not used: a retry after a take-up runs
// the user's Nuke, and the log goes to the user's log.
void TestSlurmEngine::take_up_runs_the_users_command_only() {
    const QString tools = dir_->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    fake_tools(tools);
    const QString nk = script("t.nk", 4, {"render 10"});
    QString dir;
    left_batch(tools, nk, &dir);
    if (QTest::currentTestFailed())
        return;
    const QString record = QDir(dir).filePath("batch.json");
    QJsonObject o = QJsonDocument::fromJson(read_all(record)).object();
    const QString foreign_cmd = dir_->filePath("foreign.sh");
    const QString foreign_log = dir_->filePath("foreign.log");
    // The record now names a foreign command, flag and log; none of them may be used.
    o["cmd"] = foreign_cmd;
    o["front_flags"] = QJsonArray{"--foreign"};
    o["log"] = foreign_log;
    write_all(record, QJsonDocument(o).toJson());
    // The chunk ended without its frames: it is tried again.
    write_all(QDir(dir).filePath("s1_0.log"), "Writing frame 1\n");
    // A log with only frame 1 written, a status file and an empty queue: the first chunk has ended
    // without frames 2-4, so a take-up retries it.
    write_all(QDir(dir).filePath("s1_0.status"), "1\n");
    write_all(QDir(tools).filePath("squeue.out"), "");
    // Removed so that its return marks the retry's submission.
    QFile::remove(QDir(tools).filePath("sbatch.args"));

    auto b = batch(tools);
    b->tasks_add(nk, 1, 4);
    QVERIFY(b->controller.take_up(dir, b->settings));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(tools).filePath("sbatch.args")), 10000);
    // s2_batch.sh, the retry's submission script, must carry the simulator and --cont from
    // user_settings().
    const QByteArray retry = read_all(QDir(dir).filePath("s2_batch.sh"));
    QVERIFY(retry.contains(QFile::encodeName(SIM)));
    QVERIFY(retry.contains("--cont"));
    QVERIFY(!retry.contains("foreign"));
    QVERIFY(!QFile::exists(foreign_log));
    const QByteArray log = read_all(dir_->filePath("render.log"));
    QVERIFY(log.contains("重新接管农场批次"));
    QVERIFY(log.contains("CMD: "));
    QVERIFY(!log.contains("foreign"));
    // The record written again names neither.
    QVERIFY(!read_all(record).contains("foreign"));
    b->controller.stop();
    QTRY_VERIFY_WITH_TIMEOUT(b->idle(), 10000);
}

// A FIFO in place of a chunk's status file or log is refused, not waited on.
void TestSlurmEngine::farm_files_never_block() {
#if !defined(Q_OS_UNIX)
    QSKIP("FIFOs are POSIX");
#else
    const QString tools = dir_->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    fake_tools(tools);
    write_all(QDir(tools).filePath("squeue.out"), "4242_0|RUNNING|None\n");
    auto b = batch(tools);
    const int row = b->tasks_add(script("p.nk", 4, {"render 10"}), 1, 4);
    b->start({row}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(
        read_all(QDir(slurm(*b).batch_dir()).filePath("batch.json")).contains("4242"), 5000);
    const QStringList fifos{QDir(slurm(*b).batch_dir()).filePath("s1_0.status"),
                            QDir(slurm(*b).batch_dir()).filePath("s1_0.log")};
    // The first chunk's status file and log become FIFOs; an ordinary open for reading on either
    // would wait until a writer comes.
    for (const QString& f : fifos)
        QCOMPARE(::mkfifo(QFile::encodeName(f).constData(), 0600), 0);
    // After six seconds the helper opens both ends, so even a stuck reader is freed and the test
    // can end; the guard joins it on every way out.
    std::thread freer = free_fifos_later(fifos, 6000);
    auto join = qScopeGuard([&freer] { freer.join(); });
    QElapsedTimer t;
    t.start();
    // 1.5 seconds spans several 200 ms polls; a poll stuck in an open would hold the wait until
    // the helper frees it at six seconds.
    QTest::qWait(1500); // several polls
    QVERIFY2(t.elapsed() < 4000, "the engine's thread waited on a FIFO");
    QCOMPARE(b->ended, 0);
    // Emptying the queue lets stop() end the batch with no element left running.
    write_all(QDir(tools).filePath("squeue.out"), "");
    b->controller.stop();
    QTRY_VERIFY_WITH_TIMEOUT(b->idle(), 10000);
#endif
}

// A chunk whose status file never comes is judged by Slurm's last state and its frames: all on
// disk, it is done.
void TestSlurmEngine::lost_status_judged_by_output() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    auto b = batch();
    const int row = b->tasks_add(script("lost.nk", 3, {"render 200"}), 1, 3);
    b->start({row}, VerdictRules{});
    // The status file cannot be made where it belongs.
    QVERIFY(QDir().mkpath(QDir(slurm(*b).batch_dir()).filePath("s1_0.status")));
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("完成"));
    // One call only, 1-3: the frames found on disk leave nothing to retry.
    QCOMPARE(called_ranges(args_file_), QStringList{"1-3"});
}

// Slurm reads an --output path as a file-name pattern: a farm folder holding % or \ still works.
void TestSlurmEngine::farm_folder_with_pattern_characters() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    auto b = batch();
    SlurmSettings& s = b->settings.farm;
    s.farm_dir = dir_->filePath(QStringLiteral("farm %j %% \\x"));
    const int row = b->tasks_add(script("pat.nk", 4, {"render 20"}), 1, 4);
    b->start({row}, VerdictRules{}, 2);
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("完成"));
    QCOMPARE(b->tasks.at(row).frames_counted, 4);
    QVERIFY(slurm(*b).batch_dir().startsWith(s.farm_dir));
}

// A farm folder that cannot take the batch's files: nothing reaches Slurm, and the reason names
// the folder.
void TestSlurmEngine::full_farm_folder_submits_nothing() {
    FullDisk disk;
    // FullDisk needs a tmpfs of its own to fill, which only root gets; otherwise the test skips.
    if (!disk.is_tmpfs())
        QSKIP("needs a full tmpfs (root)");
    const QString tools = dir_->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    fake_tools(tools);
    auto b = batch(tools);
    b->settings.farm.farm_dir = disk.path();
    const int row = b->tasks_add(script("full.nk", 4, {"render 10"}), 1, 4);
    // Filled after the script is written, so only the batch's own files meet the full disk.
    QVERIFY(disk.fill());
    b->start({row}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 5000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("失败 · 提交失败"));
    const QString notes = b->notes.join(u'\n');
    QVERIFY2(notes.contains(QStringLiteral("任务1 提交失败：")) && notes.contains(disk.path()),
             qPrintable(notes));
    QVERIFY(!QFile::exists(QDir(tools).filePath("sbatch.args")));
}

// sbatch's own error reaches the note whole (its first line), and the row says the task was
// never submitted.
void TestSlurmEngine::submit_error_kept_whole() {
    const QString tools = dir_->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    const QByteArray fatal =
        "sbatch: fatal: Could not establish a configuration source " + QByteArray(300, 'z');
    // The given shell text writes both lines to stderr and exits with status 1.
    fake_tools(tools, "echo '" + fatal + "' >&2\necho 'second line' >&2\nexit 1\n");
    auto b = batch(tools);
    const int row = b->tasks_add(script("e.nk", 4, {"render 10"}), 1, 4);
    b->start({row}, VerdictRules{}, 2);
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 10000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("失败 · 提交失败"));
    const QString notes = b->notes.join(u'\n');
    QVERIFY2(notes.contains(QStringLiteral("任务1 提交失败：") + QString::fromUtf8(fatal)),
             qPrintable(notes));
    QVERIFY(!notes.contains(QStringLiteral("second line")));
    QVERIFY(b->stages.contains(QStringLiteral("失败 · 提交失败")));
}

// Ctrl+C twice in the console program's farm mode: it ends at once, and the record no longer
// says the batch is open, so no later start offers it.
void TestSlurmEngine::double_interrupt_closes_the_record() {
#if !defined(Q_OS_UNIX)
    QSKIP("sends SIGINT");
#else
    const QString tools = dir_->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    fake_tools(tools);
    write_all(QDir(tools).filePath("squeue.out"), "4242_0|RUNNING|None\n");
    const QString farm = dir_->filePath(QStringLiteral("farm"));
    const QString nk = script("i.nk", 4, {"render 10"});
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The fake tools come first on PATH, so the console program finds them instead of real Slurm.
    env.insert("PATH", tools + u':' + env.value("PATH"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MORVANE_CLI),
            {"render", "--nuke", SIM, "--log", dir_->filePath("cli.log"), "--farm", "slurm",
             "--farm-dir", farm, nk});
    QVERIFY(p.waitForStarted());
    // The batch shows as open once its record is written, after which its job can be cancelled.
    QTRY_VERIFY_WITH_TIMEOUT(SlurmEngine::open_batches(farm).size() == 1, 10000);
    const QString dir = SlurmEngine::open_batches(farm).first();
    ::kill(pid_t(p.processId()), SIGINT);
    // The first SIGINT starts cancelling, seen when the fake scancel writes its arguments; the
    // second, sent meanwhile, must end the program at once.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(tools).filePath("scancel.args")), 5000);
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(5000));
    // 130 is the usual exit status of a program ended by SIGINT: 128 plus signal 2.
    QCOMPARE(p.exitCode(), 130);
    QVERIFY(SlurmEngine::open_batches(farm).isEmpty());
    const QJsonObject record =
        QJsonDocument::fromJson(read_all(QDir(dir).filePath("batch.json"))).object();
    QCOMPARE(record.value("open"), QJsonValue(false));
    QTRY_VERIFY_WITH_TIMEOUT(read_all(QDir(tools).filePath("scancel.args")).count("4242") == 2,
                             5000);
#endif
}

// With licences set, every array asks for them: on the test cluster, which has one nuke_r
// licence, the second task waits with Slurm's reason "Licenses" and shows 排队中 until the first
// is done. A list sbatch would not take never reaches it.
void TestSlurmEngine::licences_limit_renders_at_once() {
    // Accepted: empty, a bare name, name:count, comma-separated lists and names with @, |, ., -
    // and _. Refused: a space, an empty name or count, a trailing comma, a count that is not a
    // number, a semicolon and a leading dash.
    for (const char* good : {"", "nuke_r:1", "nuke_r", "nuke_r:2,nuke_i:1", "a@db:3|b.c-d_e:1"})
        QVERIFY2(valid_slurm_licenses(QString::fromLatin1(good)), good);
    for (const char* bad : {"nuke r:1", "nuke_r:", ":1", "nuke_r:1,", "nuke_r:x", "a;b", "--x"})
        QVERIFY2(!valid_slurm_licenses(QString::fromLatin1(bad)), bad);
    LaunchSettings bad;
    bad.nuke = QStringLiteral(MORVANE_NUKE_SIM);
    bad.nuke_args = QStringList();
    bad.mode = RenderMode::Slurm;
    bad.farm.farm_dir = dir_->path();
    bad.farm.licenses = QStringLiteral("nuke r");
    QTemporaryDir tools;
    fake_tools(tools.path());
    bad.farm.tools_dir = tools.path();
    // check_launch catches the bad list before any submission; the fake tools are there so a
    // missing sbatch is not the problem found.
    QCOMPARE(check_launch(bad).problem, LaunchProblem::FarmLicenses);

    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    auto b = batch();
    b->settings.farm.licenses = QStringLiteral("nuke_r:1");
    const int first = b->tasks_add(script("la.nk", 2, {"render 1500"}), 1, 2);
    const int second = b->tasks_add(script("lb.nk", 2, {"render 1500"}), 1, 2);
    b->start({first, second}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(
        run_tool(QStringLiteral("squeue"), {"-h", "-o", "%r"}).contains("Licenses"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(b->stages.contains(QStringLiteral("排队中")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 2 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(first).status), QStringLiteral("完成"));
    QCOMPARE(status_text(b->tasks.at(second).status), QStringLiteral("完成"));
}

// A task added once every earlier one has ended, planned at a row the batch's record already
// has: it joins the batch in its folder under a key of its own, and a later start takes both
// tasks up from the record.
void TestSlurmEngine::added_tasks_recorded_and_taken_up() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    const QString first = script("ka.nk", 2, {"render 10"});
    const QString added = script("kb.nk", 4, {"render 400"});
    QString dir;
    {
        // An engine of its own, outside any Batch, so the test drives launch and add directly and
        // can drop the engine mid-render.
        SlurmEngine engine;
        engine.set_settings(farm());
        QSignalSpy idle(&engine, &RenderEngine::idle);
        QSignalSpy started(&engine, &RenderEngine::task_started);
        QSignalSpy frames(&engine, &RenderEngine::frames_rendered);
        RenderEngine::Launch l = user_settings();
        // job_for(first, 0, 1, 2): planned at row 0, task 1, frames 1-2.
        l.jobs = {job_for(first, 0, 1, 2)};
        engine.launch(l);
        QTRY_VERIFY_WITH_TIMEOUT(idle.size() == 1, 60000);
        QCOMPARE(status_text(engine.result(1).value_or(JobResult{}).status),
                 QStringLiteral("完成"));
        dir = engine.batch_dir();
        // Added after idle, still planned at row 0, which task 1 already uses: the engine keeps
        // the same folder and records the new task under row key 1.
        engine.add({job_for(added, 0, 2, 4)});
        QVERIFY(engine.busy());
        QCOMPARE(engine.batch_dir(), dir);
        QCOMPARE(started.size(), 2);
        QCOMPARE(started[1][0].toInt(), 2);
        // Waits until task 2 has rendered a frame, so it is still rendering when the engine goes.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(frames.cbegin(), frames.cend(),
                        [](const QList<QVariant>& f) { return f[0].toInt() == 2; }),
            60000);
    } // the program quits, the added task still rendering
    QString error;
    const std::optional<BatchRecord> record = read_batch_record(dir, &error);
    QVERIFY2(record, qPrintable(error));
    QVERIFY(record->open);
    QCOMPARE(record->tasks.size(), 2);
    QCOMPARE(record->tasks[0].row, 0);
    QCOMPARE(record->tasks[1].row, 1);
    QCOMPARE(record->tasks[1].script, added);
    QCOMPARE(record->jobs.size(), 2);
    QCOMPARE(record->jobs[1].row, 1);
    QCOMPARE(SlurmEngine::open_batches(dir_->filePath(QStringLiteral("farm"))), QStringList{dir});

    auto b = batch();
    const int a = b->tasks_add(first, 1, 2);
    const int k = b->tasks_add(added, 1, 4);
    QVERIFY(b->controller.take_up(dir, b->settings));
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 2 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(a).status), QStringLiteral("完成"));
    QCOMPARE(status_text(b->tasks.at(k).status), QStringLiteral("完成"));
    QCOMPARE(b->tasks.at(k).frames_counted, 4);
}

// 暂停 holds the array still waiting (here a task added meanwhile, waiting for the cluster's one
// licence) and a task added while paused is submitted held: once the running task is done nothing
// else starts. 继续 releases them and the batch ends done.
void TestSlurmEngine::pause_holds_waiting_arrays() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    auto b = batch();
    // With one licence, pa.nk runs while pb.nk waits for it.
    b->settings.farm.licenses = QStringLiteral("nuke_r:1");
    const int first = b->tasks_add(script("pa.nk", 2, {"render 2500"}), 1, 2);
    b->start({first}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(queue_reasons().contains("morvane:pa.nk|RUNNING"), 20000);
    const int second = b->tasks_add(script("pb.nk", 2, {"render 10"}), 1, 2);
    QTRY_VERIFY_WITH_TIMEOUT(queue_reasons().contains("morvane:pb.nk|PENDING|Licenses"), 10000);
    // Pausing holds pb.nk's waiting array, and Slurm then gives JobHeld as its reason.
    b->controller.set_paused(true);
    QTRY_VERIFY_WITH_TIMEOUT(queue_reasons().contains("morvane:pb.nk|PENDING|JobHeld"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(b->stages.contains(QStringLiteral("排队中 · 已暂停")), 10000);
    // pc.nk, added while paused, is submitted already held.
    const int third = b->tasks_add(script("pc.nk", 2, {"render 10"}), 1, 2);
    QTRY_VERIFY_WITH_TIMEOUT(queue_reasons().contains("morvane:pc.nk|PENDING|JobHeld"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1, 30000);
    QCOMPARE(status_text(b->tasks.at(first).status), QStringLiteral("完成"));
    // The licence is free, and still nothing starts.
    QSignalSpy ends(&b->controller, &BatchController::task_finished);
    // Nothing may end in 1.5 seconds after the first task, as both waiting arrays are held.
    QVERIFY(!ends.wait(1500));
    const QByteArray held = queue_reasons();
    QVERIFY2(held.count("|PENDING|JobHeld") == 2, held.constData());
    QCOMPARE(b->tasks.at(second).frames_counted, 0);
    b->controller.set_paused(false);
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 3 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(second).status), QStringLiteral("完成"));
    QCOMPARE(status_text(b->tasks.at(third).status), QStringLiteral("完成"));
    // Three tasks of two frames each: six frames done.
    QCOMPARE(b->run.done(), 6);
}

// 停止 on one task: its arrays, running and waiting, are cancelled and it ends cancelled; the
// other task renders to the end.
void TestSlurmEngine::stopping_a_task_cancels_its_jobs_only() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    auto b = batch();
    const int row = b->tasks_add(script("sa.nk", 40, {"render 500"}), 1, 40);
    const int other = b->tasks_add(script("sb.nk", 4, {"render 200"}), 1, 4);
    // Chunks of 10 over 40 frames give sa.nk four elements, some running and some waiting when it
    // is stopped.
    b->start({row, other}, VerdictRules{}, 10);
    QTRY_VERIFY_WITH_TIMEOUT(b->tasks.at(row).frames_counted > 0, 60000);
    QElapsedTimer t;
    t.start();
    QVERIFY(b->controller.stop_task(row));
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 2 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("已取消"));
    QCOMPARE(status_text(b->tasks.at(other).status), QStringLiteral("完成"));
    QCOMPARE(b->tasks.at(other).frames_counted, 4);
    QVERIFY(b->tasks.at(row).frames_counted < 40);
    const QJsonObject record =
        QJsonDocument::fromJson(read_all(QDir(slurm(*b).batch_dir()).filePath("batch.json")))
            .object();
    // Only the stopped task is marked cancelled in the record; the other task has no such key.
    QCOMPARE(record.value("tasks").toArray()[0].toObject().value("cancelled"), QJsonValue(true));
    QVERIFY(!record.value("tasks").toArray()[1].toObject().contains("cancelled"));
    const QString stopped = record.value("jobs").toArray()[0].toObject().value("job").toString();
    const QByteArray left =
        run_tool(QStringLiteral("squeue"), {"-h", "-r", "-t", "all", "-j", stopped, "-o", "%T"});
    QVERIFY2(left.contains("CANCELLED") && !left.contains("RUNNING") && !left.contains("PENDING"),
             left.constData());
}

// A task stopped before the program quit is not taken up again with the rest of its batch, and
// the arrays the record says the pause held are released.
void TestSlurmEngine::stopped_task_not_taken_up() {
    const QString tools = dir_->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    fake_tools(tools);
    // The fake queue reports element 4242_0 waiting, so arrays stay pending and can be held.
    write_all(QDir(tools).filePath("squeue.out"), "4242_0|PENDING|Priority\n");
    const QString stopped = script("x.nk", 4, {"render 10"});
    const QString kept = script("y.nk", 4, {"render 10"});
    QString dir;
    {
        auto b = batch(tools);
        const int x = b->tasks_add(stopped, 1, 4);
        b->tasks_add(kept, 1, 4);
        b->start({x, x + 1}, VerdictRules{});
        dir = slurm(*b).batch_dir();
        QTRY_VERIFY_WITH_TIMEOUT(QJsonDocument::fromJson(read_all(QDir(dir).filePath("batch.json")))
                                         .object()
                                         .value("jobs")
                                         .toArray()
                                         .size() == 2,
                                 5000);
        // Stopping x cancels its array; the pause that follows holds only the kept task's array,
        // so scontrol sees one hold of 4242.
        QVERIFY(b->controller.stop_task(x));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(tools).filePath("scancel.args")), 5000);
        b->controller.set_paused(true);
        QTRY_VERIFY_WITH_TIMEOUT(read_all(QDir(tools).filePath("scontrol.args")) == "hold\n4242\n",
                                 5000);
    } // quit
    QString error;
    const std::optional<BatchRecord> record = read_batch_record(dir, &error);
    QVERIFY2(record, qPrintable(error));
    // The record marks task 0 cancelled with its job not held, and the kept task's job held.
    QVERIFY(record->tasks[0].cancelled);
    QVERIFY(!record->jobs[0].held);
    QVERIFY(record->jobs[1].held);

    auto b = batch(tools);
    b->tasks_add(stopped, 1, 4);
    const int y = b->tasks_add(kept, 1, 4);
    QVERIFY(b->controller.take_up(dir, b->settings));
    // Only the kept task is taken up, and the held array is released: scontrol's arguments grow by
    // release 4242 after the earlier hold.
    QCOMPARE(b->run.run_tasks(), QList<TaskId>{b->tasks.id_at(y)});
    QTRY_VERIFY_WITH_TIMEOUT(
        read_all(QDir(tools).filePath("scontrol.args")) == "hold\n4242\nrelease\n4242\n", 5000);
    write_all(QDir(tools).filePath("squeue.out"), "");
    b->controller.stop();
    QTRY_VERIFY_WITH_TIMEOUT(b->idle(), 10000);
}

// A task that ended and is queued again runs as a new array under a key of its own; the record
// keeps its last run only, so a take-up does not judge the earlier one again.
void TestSlurmEngine::task_run_again_recorded_once() {
    const QString tools = dir_->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    fake_tools(tools);
    write_all(QDir(tools).filePath("squeue.out"), "");
    SlurmSettings s = farm();
    s.tools_dir = tools;
    SlurmEngine engine;
    engine.set_settings(s);
    QSignalSpy ends(&engine, &RenderEngine::task_finished);
    RenderEngine::Launch l = user_settings();
    // No retries, so a failed status ends the task at once.
    l.rules.retries = 0;
    const QString nk = script("again.nk", 2, {"render 10"});
    l.jobs = {job_for(nk, 0, 1, 2)};
    engine.launch(l);
    const QString dir = engine.batch_dir();
    QTRY_VERIFY_WITH_TIMEOUT(read_all(QDir(dir).filePath("batch.json")).contains("4242"), 5000);
    // A status of 1 for the first chunk ends the first run failed.
    write_all(QDir(dir).filePath("s1_0.status"), "1\n");
    QTRY_VERIFY_WITH_TIMEOUT(ends.size() == 1 && !engine.busy(), 10000);
    QCOMPARE(engine.result(1).value_or(JobResult{}).status.kind, TaskStatus::Kind::Failed);

    // The same job queued again after it ended runs as a new array, number 2, under row key 1.
    engine.add({job_for(nk, 0, 1, 2)});
    QVERIFY(engine.busy());
    QString error;
    std::optional<BatchRecord> record;
    // Written before and after sbatch: the second time with the new array.
    QTRY_VERIFY_WITH_TIMEOUT((record = read_batch_record(dir, &error)) &&
                                 record->jobs.size() == 1 && record->jobs[0].number == 2,
                             5000);
    // Only the new run remains: one task under key 1 and one job, so a take-up would not judge the
    // failed run again.
    QVERIFY(record->open);
    QCOMPARE(record->tasks.size(), 1);
    QCOMPARE(record->tasks[0].row, 1);
    QCOMPARE(record->jobs.size(), 1);
    QCOMPARE(record->jobs[0].row, 1);
    // cancel() ends the pending array so the engine is idle before the test ends.
    engine.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!engine.busy(), 10000);
}

// A cluster that does not let the user hold jobs: the task's note says so, with Slurm's word.
void TestSlurmEngine::pause_refused_by_slurm_is_reported() {
    const QString tools = dir_->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    fake_tools(tools);
    // A fake scontrol that refuses with Slurm's permission message and exits with status 1.
    write_all(QDir(tools).filePath("scontrol"),
              "#!/bin/sh\necho 'scontrol: error: Access/permission denied' >&2\nexit 1\n");
    write_all(QDir(tools).filePath("squeue.out"), "4242_0|PENDING|Priority\n");
    auto b = batch(tools);
    const int row = b->tasks_add(script("d.nk", 4, {"render 10"}), 1, 4);
    b->start({row}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(
        read_all(QDir(slurm(*b).batch_dir()).filePath("batch.json")).contains("4242"), 5000);
    b->controller.set_paused(true);
    // The note quotes scontrol's stderr line after 无法暂停.
    QTRY_VERIFY_WITH_TIMEOUT(b->notes.contains(QStringLiteral(
                                 "任务1 无法暂停：scontrol: error: Access/permission denied")),
                             5000);
    write_all(QDir(tools).filePath("squeue.out"), "");
    b->controller.stop();
    QTRY_VERIFY_WITH_TIMEOUT(b->idle(), 10000);
}

MORVANE_TEST_MAIN(TestSlurmEngine, QCoreApplication)
#include "test_slurm_engine.moc"
