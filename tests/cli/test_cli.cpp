#include "common/process_probe.h"
#include "common/raw_names.h"
#include "common/test_env.h"
#include "core/tasks/task_autosave.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#if !defined(_WIN32)
#include <csignal>
#endif

using namespace morvane;
using namespace morvane::test;

namespace {

const QString CLI = QStringLiteral(MORVANE_CLI);
const QString SIM = QStringLiteral(MORVANE_NUKE_SIM);

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

QList<QJsonObject> events(const QByteArray& out) {
    QList<QJsonObject> list;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument d = QJsonDocument::fromJson(line);
        list.append(d.isObject() ? d.object() : QJsonObject{{"event", "not json"}});
    }
    return list;
}

QStringList names(const QList<QJsonObject>& evs) {
    QStringList n;
    for (const QJsonObject& e : evs)
        n << e.value("event").toString();
    return n;
}

} // namespace

// The console program as a pipeline sees it: its exit statuses, its events, its commands, its
// task lists and its end on Ctrl+C.
class TestCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void exit_statuses_data();
    void exit_statuses();
    void json_events_in_order();
    void unchecked_outputs_said();
    void dry_run_commands_data();
    void dry_run_commands();
    void task_list_from_the_window();
    void interrupt_ends_everything_data();
    void interrupt_ends_everything();
    void scan();
    void undecodable_names_are_named();

private:
    Run cli(const QStringList& args);
    // A script rendering frames 1-5 of "<name>/x.####.exr" beside it, with simulator lines.
    QString script(const QString& name, const QStringList& sim, bool with_write = true);

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestCli::init() {
    dir_ = std::make_unique<QTemporaryDir>();
}

Run TestCli::cli(const QStringList& args) {
    QProcess p;
    p.start(CLI, args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString TestCli::script(const QString& name, const QStringList& sim, bool with_write) {
    const QString path = dir_->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const QByteArray out = QFileInfo(name).completeBaseName().toUtf8() + "/x.####.exr";
    f.write("Root {\n first_frame 1\n last_frame 5\n}\n");
    if (with_write)
        f.write("Write {\n file " + out + "\n name Write1\n}\n# sim: output " + out + "\n");
    for (const QString& l : sim)
        f.write("# sim: " + l.toUtf8() + "\n");
    return path;
}

void TestCli::exit_statuses_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("args"); // "%D" stands for the test's folder
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("said"); // on standard error

    QTest::newRow("every task done")
        << "ok" << QStringList{"render", "%D/ok.nk"} << 0 << QStringList{"任务渲染完成"};
    QTest::newRow("a task failed")
        << "broken" << QStringList{"render", "--retries", "0", "%D/broken.nk", "%D/ok.nk"} << 1
        << QStringList{"失败 · 缺帧 1", "1 个任务失败（缺帧 1）"};
    QTest::newRow("bad inputs, each named, nothing rendered")
        << "ok" << QStringList{"render", "%D/ok.nk", "%D/missing.nk", "%D/notes.txt", "%D/empty"}
        << 2
        << QStringList{"不是可读的脚本或文件夹：%D/missing.nk", "不是 .nk 脚本：%D/notes.txt",
                       "文件夹中没有 .nk 脚本：%D/empty", "没有渲染任何任务"};
    QTest::newRow("script without Write node")
        << "nowrite" << QStringList{"render", "%D/nowrite.nk"} << 2
        << QStringList{"脚本中没有 Write 节点：%D/nowrite.nk"};
    QTest::newRow("tasks writing the same frames")
        << "shared" << QStringList{"render", "%D/A.nk", "%D/B.nk"} << 2
        << QStringList{"任务1 与任务2 输出重叠：%D/A.nk，%D/B.nk"};
    QTest::newRow("unknown node") << "ok" << QStringList{"render", "--node", "Nope", "%D/ok.nk"}
                                  << 2 << QStringList{"脚本中没有 Write 节点 Nope"};
    QTest::newRow("range backwards")
        << "ok" << QStringList{"render", "--frames", "10-1", "%D/ok.nk"} << 2
        << QStringList{"--frames"};
    QTest::newRow("range too long")
        << "ok" << QStringList{"render", "--frames", "1-2000000", "%D/ok.nk"} << 2
        << QStringList{"帧范围超过 1000000 帧：%D/ok.nk"};
    QTest::newRow("unknown option")
        << "ok" << QStringList{"render", "--bogus", "%D/ok.nk"} << 2 << QStringList{"bogus"};
    QTest::newRow("no command") << "ok" << QStringList{} << 2 << QStringList{"用法"};
    QTest::newRow("Nuke not found")
        << "ok" << QStringList{"render", "--nuke", "%D/no-nuke", "%D/ok.nk"} << 3
        << QStringList{"无法找到指定的 Nuke 可执行文件"};
    QTest::newRow("Nuke not a program")
        << "ok" << QStringList{"render", "--nuke", "%D/notes.txt", "%D/ok.nk"} << 3
        << QStringList{"不是可执行文件"};
}

void TestCli::exit_statuses() {
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QStringList, said);
    script("ok.nk", {"render 5"});
    if (setup == QLatin1String("broken"))
        script("broken.nk", {"fail-frame 2", "render 5"});
    if (setup == QLatin1String("nowrite"))
        script("nowrite.nk", {}, false);
    for (const char* name : {"A.nk", "B.nk"}) {
        if (setup != QLatin1String("shared"))
            break;
        QFile f(dir_->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Root {\n first_frame 1\n last_frame 5\n}\n"
                "Write {\n file out/shared.%04d.exr\n name Write1\n}\n");
    }
    QDir(dir_->path()).mkdir("empty");
    QFile notes(dir_->filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a script\n");
    notes.close();
    const QString args_file = dir_->filePath("args.txt");
    qputenv("NUKE_SIM_ARGS_FILE", args_file.toUtf8());
    auto unset = qScopeGuard([] { qunsetenv("NUKE_SIM_ARGS_FILE"); });

    QStringList full;
    for (QString a : args)
        full << a.replace("%D", dir_->path());
    if (!full.isEmpty() && !full.contains("--nuke"))
        full.insert(1, "--nuke=" + SIM);
    full << "--log" << dir_->filePath("render.log");
    if (args.isEmpty())
        full.clear();
    const Run r = cli(full);
    QCOMPARE(r.code, code);
    const QString err = QString::fromUtf8(r.err);
    for (QString s : said)
        QVERIFY2(err.contains(s.replace("%D", dir_->path())), qPrintable(err));
    if (code >= 2)
        QVERIFY(!QFile::exists(args_file)); // nothing rendered
    QVERIFY(!r.err.contains('\x1b'));       // no terminal: plain lines
}

// One clean task and one that fails its first call, rendered one after the other: every event
// in its place.
void TestCli::json_events_in_order() {
    script("a.nk", {"render 5"});
    script("b.nk", {"fail-once", "render 5"});
    const Run r =
        cli({"render", "--json", "--sequential", "--nuke", SIM, "--log",
             dir_->filePath("render.log"), dir_->filePath("a.nk"), dir_->filePath("b.nk")});
    QCOMPARE(r.code, 0);
    const QList<QJsonObject> evs = events(r.out);
    const QStringList n = names(evs);
    QVERIFY(!n.contains("not json"));
    QCOMPARE(n.first(), QStringLiteral("batch_started"));
    QCOMPARE(evs.first().value("tasks").toInt(), 2);
    QCOMPARE(evs.first().value("frames").toInt(), 10);
    QCOMPARE(n.last(), QStringLiteral("batch_finished"));
    QCOMPARE(evs.last().value("done").toInt(), 2);
    QCOMPARE(evs.last().value("failed").toInt(), 0);
    QCOMPARE(evs.last().value("cancelled").toInt(), 0);

    for (int task : {1, 2}) {
        QList<int> attempts;
        QList<int> frames;
        int finished_at = -1;
        int last_frame_at = -1;
        for (int i = 0; i < evs.size(); ++i) {
            const QJsonObject& e = evs[i];
            if (e.value("task").toInt() != task)
                continue;
            if (n[i] == "task_started") {
                QVERIFY(frames.isEmpty() || task == 2);
                attempts << e.value("attempt").toInt();
                QCOMPARE(e.value("first").toInt(), 1);
                QCOMPARE(e.value("last").toInt(), 5);
                QVERIFY(e.value("script").toString().endsWith(task == 1 ? "a.nk" : "b.nk"));
            } else if (n[i] == "frame") {
                frames << e.value("frame").toInt();
                QCOMPARE(e.value("done").toInt(), frames.size());
                QCOMPARE(e.value("total").toInt(), 5);
                last_frame_at = i;
            } else if (n[i] == "task_finished") {
                finished_at = i;
                QCOMPARE(e.value("status").toString(), QStringLiteral("done"));
                QCOMPARE(e.value("reason").toString(), QString());
                QCOMPARE(e.value("frames").toInt(), 5);
                QCOMPARE(e.value("missing").toInt(), 0);
                QCOMPARE(e.value("checked"), QJsonValue(true));
                QVERIFY(e.value("seconds").toDouble() > 0);
            } else {
                QCOMPARE(n[i], QStringLiteral("stage"));
                QVERIFY(!e.value("stage").toString().isEmpty());
            }
        }
        QCOMPARE(attempts, task == 1 ? QList<int>{1} : (QList<int>{1, 2}));
        QCOMPARE(frames, (QList<int>{1, 2, 3, 4, 5}));
        QVERIFY(last_frame_at < finished_at);
    }
    // The person watching saw one line per start and end, no control characters.
    const QString err = QString::fromUtf8(r.err);
    QVERIFY(!err.contains(u'\x1b'));
    QVERIFY(err.contains("[1/2] 开始 a.nk 1-5"));
    QVERIFY(err.contains("[2/2] 重试 1 b.nk 帧 1-5"));
    QVERIFY(err.contains("[2/2] 完成 b.nk 5 帧"));
    // The same log as the window's.
    QFile log(dir_->filePath("render.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains("开始 任务2 - b.nk"));
    QVERIFY(text.contains("任务2 第1次重试：帧 1-5"));
    QVERIFY(text.contains("CMD: "));
    QVERIFY(text.contains("全部渲染完成，详细日志已写入 render.log"));
}

// A task whose output path cannot be checked says so at its end, on the terminal and in its
// event.
void TestCli::unchecked_outputs_said() {
    const QString nk = dir_->filePath("tcl.nk");
    QFile f(nk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Root {\n first_frame 1\n last_frame 3\n}\n"
            "Write {\n file [value root.name].####.exr\n name Write1\n}\n"
            "# sim: frames rendering 3\n");
    f.close();
    const Run r =
        cli({"render", "--json", "--nuke", SIM, "--log", dir_->filePath("render.log"), nk});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.contains("完成 · 未核对 tcl.nk 3 帧"), r.err.constData());
    bool seen = false;
    for (const QJsonObject& e : events(r.out)) {
        if (e.value("event") != QLatin1String("task_finished"))
            continue;
        seen = true;
        QCOMPARE(e.value("status").toString(), QStringLiteral("done"));
        QCOMPARE(e.value("checked"), QJsonValue(false));
    }
    QVERIFY(seen);
}

void TestCli::dry_run_commands_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("ranges");
    QTest::newRow("whole range") << QStringList{} << QStringList{"1-5"};
    QTest::newRow("last chunk short") << QStringList{"--frames", "1-10", "--chunk", "3"}
                                      << QStringList{"1-3", "4-6", "7-9", "10"};
    QTest::newRow("negative frames")
        << QStringList{"--frames", "-5-4", "--chunk", "4"} << QStringList{"-5--2", "-1-2", "3-4"};
    QTest::newRow("chunk larger than the range")
        << QStringList{"--chunk", "100"} << QStringList{"1-5"};
    QTest::newRow("one frame") << QStringList{"--frames=7"} << QStringList{"7"};
}

void TestCli::dry_run_commands() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, ranges);
    const QString nk = script("my shot.nk", {"render 5"});
    const QString args_file = dir_->filePath("args.txt");
    qputenv("NUKE_SIM_ARGS_FILE", args_file.toUtf8());
    auto unset = qScopeGuard([] { qunsetenv("NUKE_SIM_ARGS_FILE"); });
    const Run r = cli(QStringList{"render", "--dry-run", "--nuke", SIM, "--nuke-args", "-t -V 2"} +
                      options + QStringList{nk});
    QCOMPARE(r.code, 0);
    QStringList expected;
    for (const QString& range : ranges)
        expected << QStringLiteral("%1 -t -V 2 --cont -X Write1 '%2' %3").arg(SIM, nk, range);
    QCOMPARE(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts), expected);
    QVERIFY(!QFile::exists(args_file));
}

// A list prepared in the window renders headless: its rows, ranges and nodes as stored.
void TestCli::task_list_from_the_window() {
    const QString a = script("a.nk", {"render 5"});
    const QString b = script("b.nk", {"render 5"});
    const QString list = dir_->filePath("tasks_autosave.json");
    QVERIFY(write_task_file(list, {{a, "2", "4", "Write1"}, {b, "5", "5", ""}}).ok);
    Run r = cli({"render", "--dry-run", "--nuke", SIM, "--tasks", list});
    QCOMPARE(r.code, 0);
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(QStringLiteral("-X Write1 %1 2-4").arg(a)));
    QVERIFY(lines[1].endsWith(QStringLiteral("-X Write1 %1 5").arg(b)));

    r = cli({"render", "--json", "--nuke", SIM, "--log", dir_->filePath("render.log"), "--tasks",
             list});
    QCOMPARE(r.code, 0);
    const QList<QJsonObject> evs = events(r.out);
    QCOMPARE(evs.first().value("frames").toInt(), 4);
    QCOMPARE(evs.last().value("done").toInt(), 2);

    QFile broken(dir_->filePath("broken.json"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("{\"not\": \"a list\"}");
    broken.close();
    r = cli({"render", "--nuke", SIM, "--tasks", broken.fileName()});
    QCOMPARE(r.code, 2);
    QVERIFY(QString::fromUtf8(r.err).contains("任务列表格式不对"));
}

// Ctrl+C during a render whose Nuke left a helper running: every process ends, the closing
// events and lines are written, and the status is 130.
void TestCli::interrupt_ends_everything_data() {
    QTest::addColumn<bool>("farm");
    QTest::newRow("this machine") << false;
    QTest::newRow("Slurm cluster") << true;
}

void TestCli::interrupt_ends_everything() {
#if defined(_WIN32)
    QSKIP("sends SIGINT");
#else
    QFETCH(bool, farm);
    if (farm && !qEnvironmentVariableIsSet("SLURM_CONF"))
        QSKIP("no Slurm cluster (the test command starts one)");
    const QString pid_file = dir_->filePath("helper.pid");
    script("long.nk", {QStringLiteral("spawn %1 60000").arg(pid_file), "render 400"});
    script("waiting.nk", {"render 400"});
    QProcess p;
    QStringList args{"render",
                     "--json",
                     "--sequential",
                     "--nuke",
                     SIM,
                     "--log",
                     dir_->filePath("render.log"),
                     dir_->filePath("long.nk"),
                     dir_->filePath("waiting.nk")};
    if (farm)
        args << "--farm"
             << "slurm"
             << "--farm-dir" << dir_->filePath("farm");
    p.start(CLI, args);
    QVERIFY(p.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("\"frame\""), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(read_pid_file(pid_file) > 0, 10000);
    const qint64 helper = read_pid_file(pid_file);
    auto leftover = qScopeGuard([helper] { end_leftover(helper); });
    QVERIFY(live_pgid(helper) > 0);
    QElapsedTimer t;
    t.start();
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(t.elapsed() < (farm ? 25000 : 5000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 130);
    QTRY_VERIFY_WITH_TIMEOUT(live_pgid(helper) < 0, 5000);
    out += p.readAllStandardOutput();
    const QList<QJsonObject> evs = events(out);
    QCOMPARE(evs.last().value("event").toString(), QStringLiteral("batch_finished"));
    QCOMPARE(evs.last().value("cancelled").toInt(), 2);
    int cancelled = 0;
    for (const QJsonObject& e : evs)
        cancelled += e.value("event") == "task_finished" && e.value("status") == "cancelled";
    QCOMPARE(cancelled, 2);
    QFile log(dir_->filePath("render.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains("收到停止渲染指令，正在终止任务…"));
    QVERIFY(text.contains("渲染被用户取消"));
#endif
}

void TestCli::scan() {
    script("a.nk", {});
    QFile two(dir_->filePath("sub/two.nk"));
    QVERIFY(QDir(dir_->path()).mkdir("sub"));
    QVERIFY(two.open(QIODevice::WriteOnly));
    two.write("Root {\n first_frame 1001\n last_frame 1010\n}\nWrite {\n name WA\n}\nWrite {\n "
              "name WB\n}\n");
    two.close();
    Run r = cli({"scan", dir_->path()});
    QCOMPARE(r.code, 0);
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("%1\t1\t5\tWrite1\n%2\t1001\t1010\tWA, WB\n")
                                           .arg(dir_->filePath("a.nk"), two.fileName()));
    r = cli({"scan", "--json", two.fileName(), dir_->filePath("nothing.nk")});
    QCOMPARE(r.code, 2);
    const QList<QJsonObject> evs = events(r.out);
    QCOMPARE(evs.size(), 1);
    QCOMPARE(evs[0].value("first").toInt(), 1001);
    QCOMPARE(evs[0].value("last").toInt(), 1010);
    QCOMPARE(evs[0].value("nodes").toVariant().toStringList(), (QStringList{"WA", "WB"}));
    QVERIFY(QString::fromUtf8(r.err).contains("nothing.nk"));
}

// Script names that are not valid UTF-8 (GBK bytes from a Windows archive) cannot be opened
// safely: standard error says how many a folder holds, or which argument is one, and why.
void TestCli::undecodable_names_are_named() {
#if defined(_WIN32)
    QSKIP("Windows names are UTF-16");
#else
    QVERIFY(QDir(dir_->path()).mkdir("gbk"));
    const QString ok = script("gbk/ok.nk", {"render 5"});
    const QByteArray folder = QFile::encodeName(dir_->filePath("gbk"));
    auto remove = qScopeGuard([&] { test::remove_raw_tree(folder); });
    QVERIFY(test::make_raw_file(folder + "/\xb5\xc6\xd3\xb0_sh0040.nk"));
    QVERIFY(test::make_raw_file(folder + "/\xc9\xcf.txt")); // not a script: not counted
    const QString said =
        QStringLiteral("morvane-cli：文件夹中有 1 个脚本的路径不是有效的 UTF-8 编码，无法安全打开"
                       "（请先改名）：%1\n")
            .arg(dir_->filePath("gbk"));

    Run r = cli({"scan", dir_->filePath("gbk")});
    QCOMPARE(r.code, 2);
    QVERIFY(r.out.startsWith(ok.toUtf8() + '\t'));
    QCOMPARE(QString::fromUtf8(r.err), said);
    r = cli({"render", "--dry-run", "--nuke", SIM, dir_->filePath("gbk")});
    QCOMPARE(r.code, 2);
    QVERIFY2(QString::fromUtf8(r.err).startsWith(said), r.err.constData());
    QVERIFY(r.out.isEmpty());

    // The name itself as an argument, its bytes as they are.
    QProcess p;
    p.start(QStringLiteral("/bin/sh"),
            {"-c", "exec \"$0\" scan \"$1/$(printf '\\265\\306\\323\\260_sh0040.nk')\"", CLI,
             dir_->filePath("gbk")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral(
                 "morvane-cli：名称不是有效的 UTF-8 编码，无法安全打开（请先改名）：")),
             qPrintable(err));
    QVERIFY(err.contains(QStringLiteral("_sh0040.nk")));
#endif
}

MORVANE_TEST_MAIN(TestCli, QCoreApplication)
#include "test_cli.moc"
