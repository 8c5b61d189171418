/*
 * Runs the console program as a child process, on scripts written into a fresh temporary folder
 * for each test and data row, with the simulator passed as its render program. The tests check
 * exit statuses, standard error lines, JSON events on standard output, log files and dry-run
 * command lines. script() writes a small scene whose simulator directives are comment lines. cli()
 * runs the program, waits up to a minute and returns its status and both streams. init() must run
 * before either, since both use dir_. The last tests drive TerminalView directly on a file to
 * check the live display.
 */
#include "cli/terminal_view.h"
#include "common/fake_ffmpeg.h"
#include "common/full_disk.h"
#include "common/process_probe.h"
#include "common/raw_names.h"
#include "common/test_env.h"
#include "core/settings/settings_store.h"
#include "core/tasks/task_autosave.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace morvane;
using namespace morvane::test;

namespace {

// Both paths are compiled in as macros: the program under test and the simulator it runs as its
// render program.
const QString CLI = QStringLiteral(MORVANE_CLI);
const QString SIM = QStringLiteral(MORVANE_NUKE_SIM);

// One finished run; code stays -1 when the program timed out or did not exit normally.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// One event per non-empty line; a line that is not a JSON object becomes a "not json" marker, so
// bad output fails a check instead of vanishing.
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

// Empty text when the file cannot be opened.
QString read_text(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Event names in event order; an object without one gives an empty string.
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
    void language_option_data();
    void language_option();
    void english_terminal_keeps_machine_events();
    void undecodable_names_are_named();
    void closed_output_stops_the_run();
    void unwritable_outputs_data();
    void unwritable_outputs();
    void log_write_failure_is_told();
    void fifos_are_refused_data();
    void fifos_are_refused();
    void stored_arguments_with_an_open_quote_data();
    void stored_arguments_with_an_open_quote();
    void launch_failure_is_told();
    void farm_submit_failure_is_told();
    void scan_quotes_control_characters();
    void live_view_keeps_time();
    void live_bar_counts_rendered_frames();
    void preview_after_render_from_the_settings();

private:
    // The program with `args`; standard output goes to `out_file` when one is given.
    Run cli(const QStringList& args, const QString& out_file = QString());
    // A script rendering frames 1-5 of "<name>/x.####.exr" beside it, with simulator lines.
    QString script(const QString& name, const QStringList& sim, bool with_write = true);

    // Replaced by init() before each test function and each data row, so no run sees another's
    // files; the previous folder goes away with the object it replaces.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestCli::init() {
    dir_ = std::make_unique<QTemporaryDir>();
}

Run TestCli::cli(const QStringList& args, const QString& out_file) {
    QProcess p;
    // With a file given, standard output is written there and the Run's out stays empty.
    if (!out_file.isEmpty())
        p.setStandardOutputFile(out_file);
    p.start(CLI, args);
    Run r;
    // A run that outlives 60 seconds is killed and reported as a default Run.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash also gives -1, so it can never pass for an exit status.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString TestCli::script(const QString& name, const QStringList& sim, bool with_write) {
    const QString path = dir_->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The output folder is named after the script's base name, relative to the script: "my
    // shot.nk" writes "my shot/x.####.exr".
    const QByteArray out = QFileInfo(name).completeBaseName().toUtf8() + "/x.####.exr";
    // Frames 1-5 come from the root, so every call without a frame option renders five frames.
    f.write("Root {\n first_frame 1\n last_frame 5\n}\n");
    if (with_write)
        f.write("Write {\n file " + out + "\n name Write1\n}\n# sim: output " + out + "\n");
    // Each extra line becomes a "# sim:" comment, which the simulator reads as a directive.
    for (const QString& l : sim)
        f.write("# sim: " + l.toUtf8() + "\n");
    return path;
}

void TestCli::exit_statuses_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("args"); // "%D" stands for the test's folder
    // 0 when every task is done, 1 when a task failed, 2 when input is refused before anything
    // renders, and 3 when the render program cannot be used, as the rows show.
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("said"); // on standard error

    QTest::newRow("every task done")
        << "ok" << QStringList{"render", "%D/ok.nk"} << 0 << QStringList{"任务渲染完成"};
    // No retries, so the failing frame leaves the task failed.
    QTest::newRow("a task failed")
        << "broken" << QStringList{"render", "--retries", "0", "%D/broken.nk", "%D/ok.nk"} << 1
        << QStringList{"失败 · 缺帧 1", "1 个任务失败（缺帧 1）"};
    QTest::newRow("a frame cut short")
        << "cut" << QStringList{"render", "--retries", "0", "%D/cut.nk"} << 1
        << QStringList{"失败 · 坏帧 1", "坏帧 1：3", "1 个任务失败（坏帧 1）"};
    // Three bad inputs beside a good one: each is named, and even ok.nk is not rendered.
    QTest::newRow("bad inputs, each named, nothing rendered")
        << "ok" << QStringList{"render", "%D/ok.nk", "%D/missing.nk", "%D/notes.txt", "%D/empty"}
        << 2
        << QStringList{"不是可读的脚本或文件夹：%D/missing.nk", "不是 .nk 脚本：%D/notes.txt",
                       "文件夹中没有 .nk 脚本：%D/empty", "没有渲染任何任务"};
    QTest::newRow("script without Write node")
        << "nowrite" << QStringList{"render", "%D/nowrite.nk"} << 2
        << QStringList{"脚本中没有 Write 节点：%D/nowrite.nk"};
    // A.nk and B.nk are written by the setup loop below with the same output sequence and range.
    QTest::newRow("tasks writing the same frames")
        << "shared" << QStringList{"render", "%D/A.nk", "%D/B.nk"} << 2
        << QStringList{"任务1 与任务2 输出重叠：%D/A.nk，%D/B.nk"};
    QTest::newRow("unknown node") << "ok" << QStringList{"render", "--node", "Nope", "%D/ok.nk"}
                                  << 2 << QStringList{"脚本中没有 Write 节点 Nope"};
    // Only the option's name is checked in the message.
    QTest::newRow("range backwards")
        << "ok" << QStringList{"render", "--frames", "10-1", "%D/ok.nk"} << 2
        << QStringList{"--frames"};
    QTest::newRow("range too long")
        << "ok" << QStringList{"render", "--frames", "1-2000000", "%D/ok.nk"} << 2
        << QStringList{"帧范围超过 1000000 帧：%D/ok.nk"};
    QTest::newRow("Nuke arguments with an open quote")
        << "ok" << QStringList{"render", "--nuke-args", "-m 4 \"abc", "%D/ok.nk"} << 2
        << QStringList{"--nuke-args：引号没有闭合"};
    QTest::newRow("sbatch arguments with an open quote")
        << "ok"
        << QStringList{"render",
                       "--farm",
                       "slurm",
                       "--farm-dir",
                       "%D/farm",
                       "--slurm-args",
                       "--time=1:00 \"--comment=abc",
                       "%D/ok.nk"}
        << 2 << QStringList{"--slurm-args：引号没有闭合"};
    // list.json holds first 5 and last 1 for ok.nk, and from a task list that is refused, naming
    // the script.
    QTest::newRow("task list range backwards")
        << "list" << QStringList{"render", "--tasks", "%D/list.json"} << 2
        << QStringList{"起始帧 5 大于结束帧 1：%D/ok.nk"};
    QTest::newRow("task list entry without a path")
        << "list" << QStringList{"render", "--tasks", "%D/nameless.json"} << 2
        << QStringList{"任务列表第 1 项没有脚本路径：%D/nameless.json"};
    QTest::newRow("unknown option")
        << "ok" << QStringList{"render", "--bogus", "%D/ok.nk"} << 2 << QStringList{"bogus"};
    // With no arguments at all, the usage text is printed.
    QTest::newRow("no command") << "ok" << QStringList{} << 2 << QStringList{"用法"};
    // A missing --nuke path and a plain text file are both refused with status 3.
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
    // ok.nk is written for every row, since most rows render it or name it beside bad inputs.
    script("ok.nk", {"render 5"});
    if (setup == QLatin1String("broken"))
        script("broken.nk", {"fail-frame 2", "render 5"});
    if (setup == QLatin1String("cut"))
        script("cut.nk", {"bad-frame 3", "render 5"});
    if (setup == QLatin1String("nowrite"))
        script("nowrite.nk", {}, false);
    // The loop writes both scripts only for the shared setup and stops at once otherwise; both
    // name out/shared.%04d.exr beside themselves for frames 1-5.
    for (const char* name : {"A.nk", "B.nk"}) {
        if (setup != QLatin1String("shared"))
            break;
        QFile f(dir_->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Root {\n first_frame 1\n last_frame 5\n}\n"
                "Write {\n file out/shared.%04d.exr\n name Write1\n}\n");
    }
    // list.json stores a reversed range and nameless.json an entry with no script path.
    if (setup == QLatin1String("list")) {
        QVERIFY(
            write_task_file(dir_->filePath("list.json"), {{dir_->filePath("ok.nk"), "5", "1", ""}})
                .ok);
        QVERIFY(write_task_file(dir_->filePath("nameless.json"), {{"", "1", "5", ""}}).ok);
    }
    // The empty folder and notes.txt serve several rows: a folder with no scripts, an input that
    // is not a script, and a --nuke that is not a program.
    QDir(dir_->path()).mkdir("empty");
    QFile notes(dir_->filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a script\n");
    notes.close();
    const QString args_file = dir_->filePath("args.txt");
    // The checks below treat the presence of this file as the sign that the simulator ran; the
    // guard unsets the variable however the test ends.
    qputenv("NUKE_SIM_ARGS_FILE", args_file.toUtf8());
    auto unset = qScopeGuard([] { qunsetenv("NUKE_SIM_ARGS_FILE"); });

    QStringList full;
    for (QString a : args)
        full << a.replace("%D", dir_->path());
    // Unless a row names its own --nuke, the simulator is inserted right after the command name.
    if (!full.isEmpty() && !full.contains("--nuke"))
        full.insert(1, "--nuke=" + SIM);
    // Every run gets a log in the test folder, and the no-command row is then emptied so it really
    // runs with nothing.
    full << "--log" << dir_->filePath("render.log");
    if (args.isEmpty())
        full.clear();
    const Run r = cli(full);
    QCOMPARE(r.code, code);
    const QString err = QString::fromUtf8(r.err);
    // Expected messages name paths with %D too, replaced the same way.
    for (QString s : said)
        QVERIFY2(err.contains(s.replace("%D", dir_->path())), qPrintable(err));
    QVERIFY2(!err.contains("Write 节点：\n"), qPrintable(err)); // a message always names its input
    if (code >= 2)
        QVERIFY(!QFile::exists(args_file)); // nothing rendered
    QVERIFY(!r.err.contains('\x1b'));       // no terminal: plain lines
}

// One clean task and one that fails its first call, rendered one after the other: every event
// in its place.
void TestCli::json_events_in_order() {
    script("a.nk", {"render 5"});
    // fail-once makes b.nk's first attempt fail and its second succeed.
    script("b.nk", {"fail-once", "render 5"});
    // --sequential runs the two tasks one after the other.
    const Run r =
        cli({"render", "--json", "--sequential", "--nuke", SIM, "--log",
             dir_->filePath("render.log"), dir_->filePath("a.nk"), dir_->filePath("b.nk")});
    QCOMPARE(r.code, 0);
    const QList<QJsonObject> evs = events(r.out);
    const QStringList n = names(evs);
    QVERIFY(!n.contains("not json"));
    QCOMPARE(n.first(), QStringLiteral("batch_started"));
    QCOMPARE(evs.first().value("tasks").toInt(), 2);
    // Two tasks of five frames each make 10.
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
            // Batch events carry no task, read as 0, and are skipped.
            if (e.value("task").toInt() != task)
                continue;
            if (n[i] == "task_started") {
                // Only the retried task may start again once frames were seen; a second start of
                // task 1 after a frame would fail here.
                QVERIFY(frames.isEmpty() || task == 2);
                attempts << e.value("attempt").toInt();
                QCOMPARE(e.value("first").toInt(), 1);
                QCOMPARE(e.value("last").toInt(), 5);
                QVERIFY(e.value("script").toString().endsWith(task == 1 ? "a.nk" : "b.nk"));
            } else if (n[i] == "frame") {
                frames << e.value("frame").toInt();
                // done counts the task's frames so far, so it equals the list's size: 1, 2 and so
                // on up to 5.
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
                // Any other event tied to a task must be a stage event with some text.
                QCOMPARE(n[i], QStringLiteral("stage"));
                QVERIFY(!e.value("stage").toString().isEmpty());
            }
        }
        // One attempt for a.nk and two for b.nk; the frame list then holds 1-5 just once, so the
        // failed attempt reported no frames.
        QCOMPARE(attempts, task == 1 ? QList<int>{1} : (QList<int>{1, 2}));
        QCOMPARE(frames, (QList<int>{1, 2, 3, 4, 5}));
        QVERIFY(last_frame_at < finished_at);
    }
    // The person watching saw one line per start and end, no control characters.
    const QString err = QString::fromUtf8(r.err);
    QVERIFY(!err.contains(u'\x1b'));
    // Terminal lines carry the task counter [n/2], and the retry line names its attempt and range.
    QVERIFY(err.contains("[1/2] 开始 a.nk 1-5"));
    QVERIFY(err.contains("[2/2] 重试 1 b.nk 帧 1-5"));
    QVERIFY(err.contains("[2/2] 完成 b.nk 5 帧"));
    // The same log as the window's.
    QFile log(dir_->filePath("render.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The log names the task and its retry, holds the command line, and ends with a line naming
    // the log file.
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
    // The output path is a bracketed expression, so the frames written cannot be checked on disk.
    f.write("Root {\n first_frame 1\n last_frame 3\n}\n"
            "Write {\n file [value root.name].####.exr\n name Write1\n}\n"
            "# sim: frames rendering 3\n");
    f.close();
    const Run r =
        cli({"render", "--json", "--nuke", SIM, "--log", dir_->filePath("render.log"), nk});
    QCOMPARE(r.code, 0);
    // The task still ends done, but its end line says it went unchecked and its event has checked
    // false.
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
    // Ten frames in chunks of three leave a last chunk of one, written as a bare frame number.
    QTest::newRow("last chunk short") << QStringList{"--frames", "1-10", "--chunk", "3"}
                                      << QStringList{"1-3", "4-6", "7-9", "10"};
    // "-5-4" reads as -5 to 4; chunks of four give -5..-2, -1..2 and 3..4, each written with a
    // dash between its ends.
    QTest::newRow("negative frames")
        << QStringList{"--frames", "-5-4", "--chunk", "4"} << QStringList{"-5--2", "-1-2", "3-4"};
    QTest::newRow("chunk larger than the range")
        << QStringList{"--chunk", "100"} << QStringList{"1-5"};
    QTest::newRow("one frame") << QStringList{"--frames=7"} << QStringList{"7"};
}

void TestCli::dry_run_commands() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, ranges);
    // The name holds a space, and the expected lines show the script path in single quotes.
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
    // A dry run prints commands without running any.
    QVERIFY(!QFile::exists(args_file));
}

// A list prepared in the window renders headless: its rows, ranges and nodes as stored.
void TestCli::task_list_from_the_window() {
    const QString a = script("a.nk", {"render 5"});
    const QString b = script("b.nk", {"render 5"});
    const QString list = dir_->filePath("tasks_autosave.json");
    // Entries hold script, first, last and node; b.nk's node is blank.
    QVERIFY(write_task_file(list, {{a, "2", "4", "Write1"}, {b, "5", "5", ""}}).ok);
    Run r = cli({"render", "--dry-run", "--nuke", SIM, "--tasks", list});
    QCOMPARE(r.code, 0);
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The blank node becomes the script's only Write node, and the one-frame range 5-5 prints as
    // 5.
    QVERIFY(lines[0].endsWith(QStringLiteral("-X Write1 %1 2-4").arg(a)));
    QVERIFY(lines[1].endsWith(QStringLiteral("-X Write1 %1 5").arg(b)));

    r = cli({"render", "--json", "--nuke", SIM, "--log", dir_->filePath("render.log"), "--tasks",
             list});
    QCOMPARE(r.code, 0);
    const QList<QJsonObject> evs = events(r.out);
    // Frames 2-4 and frame 5 make four in all.
    QCOMPARE(evs.first().value("frames").toInt(), 4);
    QCOMPARE(evs.last().value("done").toInt(), 2);

    QFile broken(dir_->filePath("broken.json"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // A JSON object where a list is expected is refused with status 2.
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
    // Farm rows need a cluster configuration in the environment.
    if (farm && !qEnvironmentVariableIsSet("SLURM_CONF"))
        QSKIP("no Slurm cluster (the test command starts one)");
    const QString pid_file = dir_->filePath("helper.pid");
    // long.nk leaves a helper running that writes its pid to the file, and renders long enough to
    // be stopped partway; waiting.nk is the second task.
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
    // Output is gathered on each retry until a frame event shows the render is under way.
    QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("\"frame\""), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(read_pid_file(pid_file) > 0, 10000);
    const qint64 helper = read_pid_file(pid_file);
    // Whatever the outcome, the helper is ended when the test leaves.
    auto leftover = qScopeGuard([helper] { end_leftover(helper); });
    // The helper must be alive before the stop for its later end to mean anything.
    QVERIFY(live_pgid(helper) > 0);
    // SIGINT goes to the program's own process only, so the helper's end must come from the
    // program; the timer bounds how long that takes.
    QElapsedTimer t;
    t.start();
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(30000));
    // Five seconds on this machine, 25 on the farm.
    QVERIFY(t.elapsed() < (farm ? 25000 : 5000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // 130 is 128 plus SIGINT's number 2, the status shells report for a job ended by SIGINT.
    QCOMPARE(p.exitCode(), 130);
    QTRY_VERIFY_WITH_TIMEOUT(live_pgid(helper) < 0, 5000);
    out += p.readAllStandardOutput();
    const QList<QJsonObject> evs = events(out);
    QCOMPARE(evs.last().value("event").toString(), QStringLiteral("batch_finished"));
    // Both tasks count as cancelled, including the second, which never ran here.
    QCOMPARE(evs.last().value("cancelled").toInt(), 2);
    int cancelled = 0;
    for (const QJsonObject& e : evs) {
        if (e.value("event") != "task_finished")
            continue;
        // A bool adds 0 or 1.
        cancelled += e.value("status") == "cancelled";
        // The first task ran until the stop; the second never started on this machine, while
        // the farm had it from its submission on.
        if (e.value("task").toInt() == 1 || farm)
            QVERIFY(e.value("seconds").toDouble() > 0);
        else
            QCOMPARE(e.value("seconds").toDouble(), 0.0);
    }
    QCOMPARE(cancelled, 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // On this machine the unstarted task's end line shows no frames and no time; on the farm only
    // its start is checked, as it had run time.
    QVERIFY2(err.contains(farm ? "[2/2] 已取消 waiting.nk " : "[2/2] 已取消 waiting.nk 0 帧 0.0s"),
             qPrintable(err));
    // The running task's end line must not look like an unstarted one.
    QVERIFY2(!err.contains("[1/2] 已取消 long.nk 0 帧 0.0s"), qPrintable(err));
    QFile log(dir_->filePath("render.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains("收到停止渲染指令，正在终止任务…"));
    QVERIFY(text.contains("渲染被用户取消"));
#endif
}

void TestCli::scan() {
    // a.nk gets frames 1-5 and Write1, and the folder is scanned along with its subfolder.
    script("a.nk", {});
    QFile two(dir_->filePath("sub/two.nk"));
    QVERIFY(QDir(dir_->path()).mkdir("sub"));
    QVERIFY(two.open(QIODevice::WriteOnly));
    // Two Write nodes and no file lines: scanning still lists both names.
    two.write("Root {\n first_frame 1001\n last_frame 1010\n}\nWrite {\n name WA\n}\nWrite {\n "
              "name WB\n}\n");
    two.close();
    Run r = cli({"scan", dir_->path()});
    QCOMPARE(r.code, 0);
    // Each script is one tab-separated line: path, first frame, last frame, and node names joined
    // by ", ".
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("%1\t1\t5\tWrite1\n%2\t1001\t1010\tWA, WB\n")
                                           .arg(dir_->filePath("a.nk"), two.fileName()));
    // One good script and one missing: status 2, yet the good one still gets its event and the
    // missing one is named on standard error.
    r = cli({"scan", "--json", two.fileName(), dir_->filePath("nothing.nk")});
    QCOMPARE(r.code, 2);
    const QList<QJsonObject> evs = events(r.out);
    QCOMPARE(evs.size(), 1);
    QCOMPARE(evs[0].value("first").toInt(), 1001);
    QCOMPARE(evs[0].value("last").toInt(), 1010);
    QCOMPARE(evs[0].value("nodes").toVariant().toStringList(), (QStringList{"WA", "WB"}));
    QVERIFY(QString::fromUtf8(r.err).contains("nothing.nk"));
}

void TestCli::language_option_data() {
    QTest::addColumn<QStringList>("args"); // "%S" stands for a script, "%N" for the simulator
    QTest::addColumn<int>("code");

    QTest::newRow("before the command") << QStringList{"--lang", "en", "scan", "%S"} << 0;
    QTest::newRow("joined, before the command") << QStringList{"--lang=zh_CN", "scan", "%S"} << 0;
    QTest::newRow("after the command") << QStringList{"scan", "--lang", "en", "%S"} << 0;
    QTest::newRow("among render's options")
        << QStringList{"render", "--dry-run", "--nuke", "%N", "--lang=zh_CN", "%S"} << 0;
    QTest::newRow("unknown language") << QStringList{"scan", "--lang", "fr", "%S"} << 2;
    QTest::newRow("unknown language before the command")
        << QStringList{"--lang", "zh", "scan", "%S"} << 2;
    QTest::newRow("unknown language joined before the command")
        << QStringList{"--lang=EN", "scan", "%S"} << 2;
    // --lang with no value.
    QTest::newRow("no language") << QStringList{"--lang"} << 2;
    // A later bad --lang fails the run even after a good one.
    QTest::newRow("one bad of two")
        << QStringList{"render", "--dry-run", "--nuke", "%N", "--lang", "en", "--lang", "de", "%S"}
        << 2;
}

// Every command takes the interface language, before or after the command's name; a language
// the program does not speak is a usage error that names the two it does.
void TestCli::language_option() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const QString nk = script("ok.nk", {"render 5"});
    // The placeholders are filled in place, so the loop takes references.
    for (QString& a : args)
        a.replace("%S", nk).replace("%N", SIM);
    const Run r = cli(args);
    QCOMPARE(r.code, code);
    if (code == 0) {
        // Success shows the script's path on standard output, from scan's listing or from the
        // dry-run command.
        QVERIFY2(QString::fromUtf8(r.out).contains(nk), r.out.constData());
    } else {
        // Said in either language, as the program may already speak the one asked for.
        QVERIFY2(r.err.contains("--lang") && r.err.contains("zh_CN"), r.err.constData());
        // A usage error prints nothing on standard output.
        QVERIFY(r.out.isEmpty());
    }
}

// Script names that are not valid UTF-8 (GBK bytes from a Windows archive) cannot be opened
// safely: standard error says how many a folder holds, or which argument is one, and why.
// In English the terminal speaks English, while the events keep their values: a pipeline that
// matches a stage text reads the same text in every language.
void TestCli::english_terminal_keeps_machine_events() {
    const QString nk = script("a.nk", {"render 5"});
    const Run r = cli(
        {"--lang", "en", "render", "--json", "--nuke", SIM, "--log", dir_->filePath("r.log"), nk});
    QCOMPARE(r.code, 0);
    // The ranges cover CJK punctuation, kana and ideographs, and full-width forms; none may reach
    // standard error.
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(!err.contains(cjk), qPrintable(err));
    QStringList stages;
    for (const QJsonObject& e : events(r.out))
        if (e.value("event").toString() == u"stage")
            stages << e.value("stage").toString();
    // The stage event's text stays as it is in the default language.
    QVERIFY2(stages.contains(QStringLiteral("渲染中 · 5/5")), qPrintable(stages.join(u'|')));
    QVERIFY(events(r.out).last().value("event").toString() == u"batch_finished");
}

void TestCli::undecodable_names_are_named() {
#if defined(_WIN32)
    QSKIP("Windows names are UTF-16");
#else
    QVERIFY(QDir(dir_->path()).mkdir("gbk"));
    const QString ok = script("gbk/ok.nk", {"render 5"});
    // encodeName gives the folder's path in file-name bytes, so a name that is not valid UTF-8 can
    // be appended to it.
    const QByteArray folder = QFile::encodeName(dir_->filePath("gbk"));
    // The raw-named tree is removed through its bytes, whatever the outcome.
    auto remove = qScopeGuard([&] { test::remove_raw_tree(folder); });
    // A script file whose name bytes are not valid UTF-8.
    QVERIFY(test::make_raw_file(folder + "/\xb5\xc6\xd3\xb0_sh0040.nk"));
    QVERIFY(test::make_raw_file(folder + "/\xc9\xcf.txt")); // not a script: not counted
    // The exact message expected for the folder, with the count of such scripts and the folder's
    // path.
    const QString said =
        QStringLiteral("morvane-cli：文件夹中有 1 个脚本的路径不是有效的 UTF-8 编码，无法安全打开"
                       "（请先改名）：%1\n")
            .arg(dir_->filePath("gbk"));

    // scan still lists ok.nk first on standard output, but ends with status 2 and that one
    // message.
    Run r = cli({"scan", dir_->filePath("gbk")});
    QCOMPARE(r.code, 2);
    QVERIFY(r.out.startsWith(ok.toUtf8() + '\t'));
    QCOMPARE(QString::fromUtf8(r.err), said);
    // render refuses the folder outright: status 2, the same message first, and no commands.
    r = cli({"render", "--dry-run", "--nuke", SIM, dir_->filePath("gbk")});
    QCOMPARE(r.code, 2);
    QVERIFY2(QString::fromUtf8(r.err).startsWith(said), r.err.constData());
    QVERIFY(r.out.isEmpty());

    // The name itself as an argument, its bytes as they are.
    QProcess p;
    // The name goes through /bin/sh so its bytes reach the program as they are: printf builds it
    // from octal escapes, $0 is the program and $1 the folder.
    p.start(QStringLiteral("/bin/sh"),
            {"-c", "exec \"$0\" scan \"$1/$(printf '\\265\\306\\323\\260_sh0040.nk')\"", CLI,
             dir_->filePath("gbk")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // This message names a single invalid name rather than a count.
    QVERIFY2(err.startsWith(QStringLiteral(
                 "morvane-cli：名称不是有效的 UTF-8 编码，无法安全打开（请先改名）：")),
             qPrintable(err));
    // The readable end of the name is still shown.
    QVERIFY(err.contains(QStringLiteral("_sh0040.nk")));
#endif
}

// `render --json … | head -1` with a script that prints nothing: once the reader has gone, the
// run ends as a stop does, every group ended and the day log closed, with the status a shell
// gives a pipe's writer ended by SIGPIPE.
void TestCli::closed_output_stops_the_run() {
#if defined(_WIN32)
    QSKIP("POSIX pipes");
#else
    const QString pid_file = dir_->filePath("helper.pid");
    // A helper is started and the script then sleeps, so nothing past the batch start is written.
    const QString nk =
        script("silent.nk", {QStringLiteral("spawn %1 60000").arg(pid_file), "sleep 60000"});
    const QString fifo = dir_->filePath("events");
    // The program's standard output is a FIFO that the test reads, in the place of a shell pipe.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The read end is opened first and non-blocking, so the program's open for writing does not
    // block and the reads here never wait.
    int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    auto close_reader = qScopeGuard([&reader] {
        if (reader >= 0)
            ::close(reader);
    });
    QProcess p;
    p.setStandardOutputFile(fifo);
    p.start(CLI, {"render", "--json", "--nuke", SIM, "--log", dir_->filePath("render.log"), nk});
    QVERIFY(p.waitForStarted());
    QByteArray first;
    // Reads are polled until a whole first line arrives.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            char buf[256];
            const ssize_t n = ::read(reader, buf, sizeof buf);
            if (n > 0)
                first.append(buf, n);
            return first.contains('\n');
        }(),
        30000);
    QVERIFY(first.startsWith("{\"event\":\"batch_started\""));
    QTRY_VERIFY_WITH_TIMEOUT(read_pid_file(pid_file) > 0, 10000);
    const qint64 helper = read_pid_file(pid_file);
    auto leftover = qScopeGuard([helper] { end_leftover(helper); });
    ::close(std::exchange(reader, -1)); // as `head -1` does after its line

    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // 141 is 128 plus SIGPIPE's number 13.
    QCOMPARE(p.exitCode(), 141);
    // The helper's group must be gone, as after a stop.
    QTRY_VERIFY_WITH_TIMEOUT(live_pgid(helper) < 0, 5000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Standard error and the log both record that output was closed and the run stopped.
    QVERIFY2(err.contains("标准输出已关闭"), qPrintable(err));
    const QString log = read_text(dir_->filePath("render.log"));
    QVERIFY(log.contains("收到停止渲染指令，正在终止任务…"));
    QVERIFY(log.contains("标准输出已关闭，渲染已停止，详细日志已写入 render.log"));
#endif
}

// Outputs that cannot take what is written to them: the log is refused before anything
// renders; a failed standard output is told and the status is not 0.
void TestCli::unwritable_outputs_data() {
    QTest::addColumn<QString>("command"); // log, json, scan or dry-run
    QTest::addColumn<QString>("target");  // %D: the test's folder; FIFO: a FIFO in it
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");

    const QString refused = QStringLiteral("日志文件无法追加写入");
    // Each log target is refused with status 2 before rendering: a full device, a folder, a
    // missing parent folder and a FIFO.
    QTest::newRow("log on a full device") << "log"
                                          << "/dev/full" << 2 << refused;
    QTest::newRow("log is a folder") << "log"
                                     << "%D" << 2 << refused;
    QTest::newRow("log in a missing folder") << "log"
                                             << "%D/none/x.log" << 2 << refused;
    QTest::newRow("log is a FIFO") << "log"
                                   << "FIFO" << 2 << refused;
    const QString full = QStringLiteral("标准输出无法写入");
    // A standard output that cannot be written gives status 1 instead.
    QTest::newRow("events on a full device") << "json"
                                             << "/dev/full" << 1 << full;
    QTest::newRow("scan on a full device") << "scan"
                                           << "/dev/full" << 1 << full;
    QTest::newRow("dry run on a full device") << "dry-run"
                                              << "/dev/full" << 1 << full;
}

void TestCli::unwritable_outputs() {
#if defined(_WIN32)
    QSKIP("POSIX devices");
#else
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(int, code);
    QFETCH(QString, said);
    const QString nk = script("ok.nk", {"render 5"});
    const QString fifo = dir_->filePath("fifo");
    // Made for every row, used only by the FIFO row.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    target.replace("%D", dir_->path());
    if (target == QLatin1String("FIFO"))
        target = fifo;
    const QString args_file = dir_->filePath("args.txt");
    qputenv("NUKE_SIM_ARGS_FILE", args_file.toUtf8());
    auto unset = qScopeGuard([] { qunsetenv("NUKE_SIM_ARGS_FILE"); });

    Run r;
    // The log row points --log at the target; the other rows send standard output there.
    if (command == QLatin1String("log"))
        r = cli({"render", "--nuke", SIM, "--log", target, nk});
    else if (command == QLatin1String("json"))
        r = cli({"render", "--json", "--nuke", SIM, "--log", dir_->filePath("render.log"), nk},
                target);
    else if (command == QLatin1String("scan"))
        r = cli({"scan", "--json", nk}, target);
    else
        r = cli({"render", "--dry-run", "--nuke", SIM, nk}, target);
    QCOMPARE(r.code, code);
    QVERIFY2(QString::fromUtf8(r.err).contains(said), r.err.constData());
    if (command == QLatin1String("log")) {
        QVERIFY(!QFile::exists(args_file)); // nothing rendered
        QVERIFY(!r.err.contains("日志："));
    }
#endif
}

// The log's file system fills up during the run: said once, and the run does not end as a
// success.
void TestCli::log_write_failure_is_told() {
    FullDisk disk;
    QVERIFY(disk.is_valid());
    const QString nk = script("ok.nk", {"render 5"});
    const QString log = disk.file_path("render.log");
    // The log file exists before the disk is filled, so creating it needs no free space and the
    // failure falls on later writes.
    QFile existing(log);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    QVERIFY(disk.fill());
    const auto blocked = disk.blocked();
    const Run r = cli({"render", "--nuke", SIM, "--log", log, nk});
    // Any nonzero status, but from a real exit, not a timeout or a crash.
    QVERIFY(r.code != 0 && r.code != -1);
    const QString err = QString::fromUtf8(r.err);
    // Said exactly once, however many lines fail to be written.
    QCOMPARE(err.count(QStringLiteral("日志写入失败：%1").arg(log)), 1);
}

// Named pipes among the inputs: refused at once, never waited on.
void TestCli::fifos_are_refused_data() {
    QTest::addColumn<QStringList>("args"); // %F: the FIFO, %L: a task list naming a FIFO script
    QTest::addColumn<QString>("said");
    QTest::newRow("scan a FIFO script") << QStringList{"scan", "%F"} << "不是可读的脚本或文件夹";
    QTest::newRow("render a FIFO script")
        << QStringList{"render", "--nuke", SIM, "%F"} << "不是可读的脚本或文件夹";
    QTest::newRow("a FIFO task list")
        << QStringList{"render", "--nuke", SIM, "--tasks", "%F"} << "任务列表无法读取";
    // From a task list, a FIFO script is reported with the missing-script message.
    QTest::newRow("a task list naming a FIFO script")
        << QStringList{"render", "--nuke", SIM, "--tasks", "%L"} << "脚本不存在：";
}

void TestCli::fifos_are_refused() {
#if defined(_WIN32)
    QSKIP("POSIX FIFOs");
#else
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    const QString fifo = dir_->filePath("pipe.nk");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString list = dir_->filePath("list.json");
    // The task list names the FIFO as its script, with frames 1-5 and node Write1.
    QVERIFY(write_task_file(list, {{fifo, "1", "5", "Write1"}}).ok);
    args.replaceInStrings("%F", fifo);
    args.replaceInStrings("%L", list);
    QElapsedTimer t;
    t.start();
    // Only render takes --log; scan rows run without it.
    if (args.first() == QLatin1String("render"))
        args << "--log" << dir_->filePath("render.log");
    const Run r = cli(args);
    QCOMPARE(r.code, 2);
    // Opening a FIFO for reading blocks until a writer appears, so a quick end shows the program
    // did not wait on it.
    QVERIFY(t.elapsed() < 20000);
    QVERIFY2(QString::fromUtf8(r.err).contains(said), r.err.constData());
#endif
}

// Stored extra arguments that cannot be split: the render is refused, naming the setting,
// rather than run without them.
void TestCli::stored_arguments_with_an_open_quote_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("said");
    // The stored value opens a quote it never closes, and the message names the setting key.
    QTest::newRow("Nuke arguments")
        << "nuke_exec_args"
        << "-m 4 \"abc" << QStringList{} << "设置 nuke_exec_args（Nuke 附加参数）：引号没有闭合";
    QTest::newRow("sbatch arguments")
        << "slurm_args"
        << "--time=1:00 \"--comment=abc" << QStringList{"--farm", "slurm", "--farm-dir", "%D/farm"}
        << "设置 slurm_args（sbatch 参数）：引号没有闭合";
}

void TestCli::stored_arguments_with_an_open_quote() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QStringList, options);
    QFETCH(QString, said);
    const QString nk = script("ok.nk", {"render 5"});
    {
        // No --nuke is given, so the program takes its render program from the stored nuke_exec;
        // the block ends the store object before the run.
        const auto s = open_settings();
        s->setValue("nuke_exec", SIM);
        s->setValue(key, value);
    }
    // Both keys are removed again however the test ends, so later tests see no stored values.
    auto forget = qScopeGuard([key] {
        const auto s = open_settings();
        s->remove("nuke_exec");
        s->remove(key);
    });
    const QString args_file = dir_->filePath("args.txt");
    qputenv("NUKE_SIM_ARGS_FILE", args_file.toUtf8());
    auto unset = qScopeGuard([] { qunsetenv("NUKE_SIM_ARGS_FILE"); });
    options.replaceInStrings("%D", dir_->path());
    const Run r = cli(QStringList{"render", "--log", dir_->filePath("render.log")} + options +
                      QStringList{nk});
    QCOMPARE(r.code, 2);
    QVERIFY2(QString::fromUtf8(r.err).contains(said), r.err.constData());
    // Refused before the simulator ran.
    QVERIFY(!QFile::exists(args_file));
}

// A Nuke that cannot be started (its "#!" names no interpreter): one attempt, and the end line
// and the event say why, naming the program.
void TestCli::launch_failure_is_told() {
#if defined(_WIN32)
    QSKIP("a POSIX interpreter line");
#else
    const QString nk = script("ok.nk", {"render 5"});
    const QString nuke = dir_->filePath("nuke wrapper");
    QFile f(nuke);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // An executable whose interpreter line names a path that does not exist, so starting it fails.
    f.write("#!/nonexistent/interpreter\necho never\n");
    f.close();
    QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
    // Two retries are allowed, yet a program that cannot start is tried only once.
    const Run r = cli({"render", "--json", "--retries", "2", "--nuke", nuke, "--log",
                       dir_->filePath("render.log"), nk});
    QCOMPARE(r.code, 1);
    const QList<QJsonObject> evs = events(r.out);
    QCOMPARE(names(evs).count("task_started"), 1); // never tried again
    QJsonObject end;
    for (const QJsonObject& e : evs) {
        if (e.value("event") == "task_finished")
            end = e;
    }
    QCOMPARE(end.value("status").toString(), QStringLiteral("failed"));
    // The failure reason is "run", and the message names the program that could not start.
    QCOMPARE(end.value("reason").toString(), QStringLiteral("run"));
    QVERIFY2(end.value("message").toString().contains(nuke),
             qPrintable(end.value("message").toString()));
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(err.contains(QStringLiteral("[1/1] 失败 ok.nk 0 帧")) && err.contains(nuke),
             qPrintable(err));
    // A task that rendered has nothing to say.
    const Run ok =
        cli({"render", "--json", "--nuke", SIM, "--log", dir_->filePath("render.log"), nk});
    QCOMPARE(ok.code, 0);
    // In a successful run, the next-to-last event carries no message.
    QCOMPARE(events(ok.out).at(events(ok.out).size() - 2).value("message").toString(), QString());
#endif
}

// sbatch refuses the job (here a stand-in that answers as sbatch does for a bad partition):
// the end line and the event give its error line, not a bare failure.
void TestCli::farm_submit_failure_is_told() {
#if defined(_WIN32)
    QSKIP("a POSIX stand-in for sbatch");
#else
    const QString nk = script("ok.nk", {"render 5"});
    QVERIFY(QDir(dir_->path()).mkdir("bin"));
    QFile sbatch(dir_->filePath("bin/sbatch"));
    QVERIFY(sbatch.open(QIODevice::WriteOnly));
    // A script named sbatch that prints two error lines on standard error and exits 1.
    sbatch.write("#!/bin/sh\necho 'sbatch: error: invalid partition specified: nope' >&2\n"
                 "echo 'sbatch: error: Batch job submission failed' >&2\nexit 1\n");
    sbatch.close();
    QVERIFY(sbatch.setPermissions(sbatch.permissions() | QFile::ExeOwner));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Its folder goes first on PATH, so the program finds it before any other sbatch.
    env.insert("PATH", dir_->filePath("bin") + ":" + env.value("PATH"));
    p.setProcessEnvironment(env);
    p.start(CLI, {"render", "--json", "--farm", "slurm", "--farm-dir", dir_->filePath("farm"),
                  "--partition", "nope", "--nuke", SIM, "--log", dir_->filePath("render.log"), nk});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QJsonObject end;
    for (const QJsonObject& e : events(p.readAllStandardOutput())) {
        if (e.value("event") == "task_finished")
            end = e;
    }
    QCOMPARE(end.value("reason").toString(), QStringLiteral("run"));
    const QString message = end.value("message").toString();
    QVERIFY2(message.contains("sbatch: error: invalid partition specified: nope"),
             qPrintable(message));
    // The message holds no line break, though sbatch printed two lines.
    QVERIFY(!message.contains(u'\n'));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The terminal end line marks a submit failure and carries the same error.
    QVERIFY2(err.contains("[1/1] 失败 · 提交失败 ok.nk 0 帧 ") &&
                 err.contains("sbatch: error: invalid partition specified: nope"),
             qPrintable(err));
#endif
}

// File names holding ESC, BEL and line feeds reach the terminal as the render view shows them.
void TestCli::scan_quotes_control_characters() {
#if defined(_WIN32)
    QSKIP("such file names are POSIX only");
#else
    const QString name = QStringLiteral("a\x1b]0;title\x07"
                                        "b\nc\x1b[2J.nk");
    QFile f(dir_->filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Root {\n first_frame 1\n last_frame 5\n}\nWrite {\n name Write1\n}\n");
    f.close();
    const Run r = cli({"scan", dir_->path()});
    QCOMPARE(r.code, 0);
    QVERIFY(!r.out.contains('\x1b'));
    QVERIFY(!r.out.contains('\x07'));
    QCOMPARE(r.out.count('\n'), 1);
    // Each control character shows as '?' (ESC, BEL and line feed alike), so the listing stays one
    // line: a?]0;title?b?c?[2J.nk.
    QVERIFY2(r.out.startsWith(dir_->filePath("a?]0;title?b?c?[2J.nk").toUtf8() + "\t1\t5\tWrite1"),
             r.out.constData());
    // The events keep the name whole.
    const Run json = cli({"scan", "--json", dir_->path()});
    QCOMPARE(events(json.out).value(0).value("script").toString(), dir_->filePath(name));
#endif
}

// Nothing is reported for a while (a licence wait): the live view's clock still moves.
void TestCli::live_view_keeps_time() {
    const QString path = dir_->filePath("view.txt");
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "w");
    QVERIFY(f);
    // Declared before the view, so the file is closed only after the view is destroyed.
    auto close = qScopeGuard([f] { std::fclose(f); });
    // The view writes to a plain file, which the test reads back while the view runs.
    TerminalView view(f, true);
    // One task of ten frames; after one frame is reported, nothing else is said.
    view.batch_started(1, 10);
    view.task_started(1, QStringLiteral("a.nk"), QStringLiteral("1-10"), 1);
    view.progress(1, 10, 1);
    // About two seconds with no calls must still redraw the elapsed time.
    QTRY_VERIFY_WITH_TIMEOUT(read_text(path).contains(QStringLiteral("用时 0:02")), 5000);
    view.finish();
}

// A task that ended without its frames fills the bar, but the count and the rate are of the
// frames really rendered.
void TestCli::live_bar_counts_rendered_frames() {
    const QString path = dir_->filePath("bar.txt");
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "w");
    QVERIFY(f);
    auto close = qScopeGuard([f] { std::fclose(f); });
    TerminalView view(f, true);
    // Two tasks, 20 frames in the batch.
    view.batch_started(2, 20);
    view.task_started(2, QStringLiteral("b.nk"), QStringLiteral("1-10"), 1);
    view.progress(12, 20, 2); // the first task failed with none of its 10 frames
    // The bar stands at 12 of 20, or 60%, while the count shows only 2/20 frames rendered.
    QTRY_VERIFY_WITH_TIMEOUT(read_text(path).contains(QStringLiteral("] 2/20 帧 60%")), 5000);
    view.finish();
}

// The stored 完成后生成预览视频 holds for the console program too: the preview is made before
// the batch's end, its event comes before batch_finished and its line is on the terminal.
void TestCli::preview_after_render_from_the_settings() {
#if defined(_WIN32)
    QSKIP("the stand-in ffmpeg is a shell script");
#else
    const QString nk = script("ok.nk", {"render 5"});
    QVERIFY(QDir(dir_->path()).mkpath("tools"));
    // fake_ffmpeg writes an ffmpeg script in tools, and tools goes first on PATH so the program
    // runs it.
    fake_ffmpeg(dir_->filePath("tools/ffmpeg"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir_->filePath("tools").toUtf8() + ':' + path);
    // The stored setting is on for this run only; the guard restores PATH and removes the setting.
    open_settings()->setValue("preview_after_render", true);
    auto restore = qScopeGuard([path] {
        qputenv("PATH", path);
        open_settings()->remove("preview_after_render");
    });
    const Run r =
        cli({"render", "--json", "--nuke", SIM, "--log", dir_->filePath("render.log"), nk});
    QCOMPARE(r.code, 0);
    const QList<QJsonObject> evs = events(r.out);
    const QStringList n = names(evs);
    const qsizetype at = n.indexOf("preview");
    QVERIFY2(at >= 0, r.out.constData());
    QCOMPARE(evs[at].value("task").toInt(), 1);
    // The movie lands beside the frames: output ok/x.####.exr gives ok/x_preview.mp4.
    const QString movie = dir_->filePath("ok/x_preview.mp4");
    QCOMPARE(evs[at].value("path").toString(), movie);
    // The preview event comes before the batch's end, and the movie exists on disk.
    QVERIFY(at < n.indexOf("batch_finished"));
    QVERIFY(QFileInfo::exists(movie));
    QVERIFY(QString::fromUtf8(r.err).contains(QStringLiteral("任务1 预览视频：") + movie));
    QVERIFY(read_text(dir_->filePath("render.log")).contains(QStringLiteral("任务1 预览视频：")));
#endif
}

MORVANE_TEST_MAIN(TestCli, QCoreApplication)
#include "test_cli.moc"
