#include "common/batch_harness.h"
#include "common/process_probe.h"
#include "common/test_env.h"
#include "core/farm/slurm_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>

using namespace morvane;
using namespace morvane::test;

namespace {

// The farm tests need the single-node cluster that the test command starts.
bool cluster_up() {
    return qEnvironmentVariableIsSet("SLURM_CONF") &&
           !SlurmEngine::tool_path(QStringLiteral("sbatch"), QString()).isEmpty();
}

QByteArray run_tool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(SlurmEngine::tool_path(tool, QString()), args);
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

} // namespace

// Batches on a real Slurm cluster, the simulator standing in for Nuke and writing real frames.
class TestSlurmEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void chunks_render_across_the_cluster();
    void failed_chunk_retried_alone();
    void many_chunks_retried_at_once();
    void hung_chunk_is_cancelled();
    void cancel_ends_every_job();
    void queued_chunk_shows_queued();
    void missing_sbatch_is_a_clear_failure();
    void attach_to_a_batch_left_running();
    void scripts_outside_the_farm_paths();

private:
    std::unique_ptr<Batch> batch(const QString& tools_dir = QString());
    QString script(const QString& name, int last, const QStringList& sim);
    SlurmEngine& slurm(Batch& b) { return static_cast<SlurmEngine&>(b.engine); }

    std::unique_ptr<QTemporaryDir> dir_;
    QString args_file_;
};

void TestSlurmEngine::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    args_file_ = dir_->filePath(QStringLiteral("args.txt"));
    qputenv("NUKE_SIM_ARGS_FILE", args_file_.toUtf8());
}

void TestSlurmEngine::cleanup() {
    qunsetenv("NUKE_SIM_ARGS_FILE");
}

std::unique_ptr<Batch> TestSlurmEngine::batch(const QString& tools_dir) {
    auto engine = std::make_unique<SlurmEngine>();
    SlurmSettings s;
    s.farm_dir = dir_->filePath(QStringLiteral("farm"));
    s.tools_dir = tools_dir;
    s.poll_ms = 200;
    engine->set_settings(s);
    auto b = std::make_unique<Batch>(std::move(engine));
    b->log_file = dir_->filePath(QStringLiteral("render.log"));
    return b;
}

QString TestSlurmEngine::script(const QString& name, int last, const QStringList& sim) {
    const QString path = dir_->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const QByteArray out = QFileInfo(name).completeBaseName().toUtf8() + "/x.####.exr";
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
    b->start({a, c}, VerdictRules{}, 4);
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 2 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(a).status), QStringLiteral("完成"));
    QCOMPARE(status_text(b->tasks.at(c).status), QStringLiteral("完成"));
    QCOMPARE(b->tasks.at(a).frames_counted, 10);
    QCOMPARE(b->tasks.at(c).frames_counted, 6);
    QCOMPARE(b->run.done(), 16);
    QStringList calls = called_ranges(args_file_);
    std::sort(calls.begin(), calls.end());
    QCOMPARE(calls, (QStringList{"1-4", "1-4", "5-6", "5-8", "9-10"}));
    QFile log(b->log_file);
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
    QCOMPARE(calls, (QStringList{"1-4", "5", "5-8"}));
    QVERIFY(b->notes.contains(QStringLiteral("任务1 第1次重试：帧 5")));
    QVERIFY(b->stages.contains(QStringLiteral("重试 1/1")));
    QCOMPARE(b->run.done(), 8);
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
    const int row = b->tasks_add(
        script("long.nk", 40, {QStringLiteral("spawn %1 60000").arg(pid_file), "render 500"}), 1,
        40);
    const int other = b->tasks_add(script("next.nk", 40, {"render 500"}), 1, 40);
    b->start({row, other}, VerdictRules{}, 20);
    QTRY_VERIFY_WITH_TIMEOUT(b->run.done() > 0, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(read_pid_file(pid_file) > 0, 10000);
    const qint64 helper = read_pid_file(pid_file);
    auto leftover = qScopeGuard([helper] { end_leftover(helper); });
    QElapsedTimer t;
    t.start();
    b->engine.cancel();
    b->run.stop();
    QTRY_VERIFY_WITH_TIMEOUT(b->idle(), 30000);
    QVERIFY(t.elapsed() < 25000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("已取消"));
    QTRY_VERIFY_WITH_TIMEOUT(live_pgid(helper) < 0, 10000);
    // Slurm has no job of the batch left running.
    QFile record(QDir(slurm(*b).batch_dir()).filePath(QStringLiteral("batch.json")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    QStringList ids;
    for (const QJsonValue& j :
         QJsonDocument::fromJson(record.readAll()).object().value("jobs").toArray())
        ids << j.toObject().value("job").toString();
    const QByteArray left =
        run_tool(QStringLiteral("squeue"), {"-h", "-r", "-j", ids.join(u','), "-o", "%i|%T"});
    QVERIFY2(!left.contains("RUNNING") && !left.contains("PENDING"), left.constData());
}

// With the node's processors taken, a chunk waits in the queue and its row says so.
void TestSlurmEngine::queued_chunk_shows_queued() {
    if (!cluster_up())
        QSKIP("no Slurm cluster (the test command starts one)");
    const QByteArray filler =
        run_tool(QStringLiteral("sbatch"),
                 {"--parsable", QStringLiteral("--ntasks=%1").arg(QThread::idealThreadCount()),
                  "--output=/dev/null", "--wrap", "sleep 60"})
            .trimmed();
    QVERIFY(!filler.isEmpty());
    auto cancel_filler =
        qScopeGuard([&] { run_tool(QStringLiteral("scancel"), {QString::fromUtf8(filler)}); });
    auto b = batch();
    const int row = b->tasks_add(script("q.nk", 2, {"render 10"}), 1, 2);
    b->start({row}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(b->stages.contains(QStringLiteral("排队中")), 20000);
    QCOMPARE(b->ended, 0);
    cancel_filler.dismiss();
    run_tool(QStringLiteral("scancel"), {QString::fromUtf8(filler)});
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("完成"));
}

// Without sbatch the batch ends at once, each task failed with the reason.
void TestSlurmEngine::missing_sbatch_is_a_clear_failure() {
    QTemporaryDir empty_tools;
    auto b = batch(empty_tools.path());
    const int row = b->tasks_add(script("m.nk", 4, {"render 10"}), 1, 4);
    QElapsedTimer t;
    t.start();
    b->start({row}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 5000);
    QVERIFY(t.elapsed() < 3000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("失败"));
    QVERIFY(b->notes.join(u'\n').contains(QStringLiteral("任务1 提交失败：找不到 sbatch")));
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
        b->start({row}, VerdictRules{}, 3);
        QTRY_VERIFY_WITH_TIMEOUT(b->run.done() > 0, 60000);
        dir = slurm(*b).batch_dir();
    } // quit without cancelling
    QCOMPARE(SlurmEngine::open_batches(dir_->filePath(QStringLiteral("farm"))), QStringList{dir});

    auto b = batch();
    const int row = b->tasks_add(nk, 1, 6);
    b->run.begin(b->run.plan({row}), RunScope::All);
    QString error;
    QVERIFY(slurm(*b).attach(
        dir, [](const QString& script, int) { return script.endsWith("left.nk") ? 0 : -1; },
        &error));
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 60000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("完成"));
    QCOMPARE(b->tasks.at(row).frames_counted, 6);
    QCOMPARE(b->run.done(), 6);
    QVERIFY(SlurmEngine::open_batches(dir_->filePath(QStringLiteral("farm"))).isEmpty());
    QVERIFY(!slurm(*b).attach(dir_->filePath("nothing"), {}, &error));
    QVERIFY(error.startsWith(QStringLiteral("批次记录无法读取")));
}

// With farm-visible folders configured, a script outside them is not submitted.
void TestSlurmEngine::scripts_outside_the_farm_paths() {
    QVERIFY(inside_farm_paths("/shows/a/b.nk", {}));
    QVERIFY(inside_farm_paths("/shows/a/b.nk", {"/mnt", "/shows"}));
    QVERIFY(inside_farm_paths("/shows/a/b.nk", {"/shows/"}));
    QVERIFY(!inside_farm_paths("/showsX/b.nk", {"/shows"}));
    QVERIFY(!inside_farm_paths("/home/me/b.nk", {"/shows"}));

    QTemporaryDir empty_tools; // nothing may reach Slurm
    auto b = batch(empty_tools.path());
    SlurmSettings s = slurm(*b).settings();
    s.visible_paths = {QStringLiteral("/shows")};
    slurm(*b).set_settings(s);
    const int row = b->tasks_add(script("o.nk", 2, {"render 10"}), 1, 2);
    b->start({row}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(b->ended == 1 && b->idle(), 5000);
    QCOMPARE(status_text(b->tasks.at(row).status), QStringLiteral("失败"));
    QVERIFY(b->notes.join(u'\n').contains(QStringLiteral("未提交：脚本不在农场共享路径内")));
}

MORVANE_TEST_MAIN(TestSlurmEngine, QCoreApplication)
#include "test_slurm_engine.moc"
