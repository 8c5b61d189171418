/*
 * Runs run_render end to end against a simulator executable, whose behaviour each test sets
 * through "# sim:" lines in a small script written to a fresh temporary folder. Recorder gathers
 * what the render reports from its own threads: an atomic count of progress calls and, under a
 * mutex, the stage texts. The tests check the command and log lines, frame counting across output
 * formats, return codes, and stopping through StopEvent and ProcessList. They also cover the
 * watchdog with an injected clock, how count reports are spared, the cap on endless lines, and, on
 * Linux, that helper processes end with the run.
 */
#include "common/process_probe.h"
#include "common/test_env.h"
#include "core/render/render_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#if !defined(_WIN32)
#include <unistd.h>
#endif

using namespace morvane;
using namespace morvane::test;

namespace {

const QString SIM = QStringLiteral(MORVANE_NUKE_SIM);

// An unreadable file reads as empty text, so log checks fail on content rather than here.
QString read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Everything a render reported, collected thread-safely.
struct Recorder {
    QMutex m;
    QStringList stages;
    std::atomic<int> calls{0};
    ProgressCallback progress() {
        // The frame value passed in is ignored; only the number of calls matters.
        return [this](std::optional<int>) { ++calls; };
    }
    StageCallback stage() {
        // Stage reports may come from other threads, hence the lock around the list.
        return [this](const StageReport& r) {
            QMutexLocker hold(&m);
            stages << stage_text(r);
        };
    }
    // Returns a copy taken under the lock, so the test can read it while reports still arrive.
    QStringList snapshot() {
        QMutexLocker hold(&m);
        return stages;
    }
};

} // namespace

// Runs real child processes through the Nuke simulator.
class TestRenderRunner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void command_and_log();
    void real_formats_data();
    void real_formats();
    void line_ends_and_bytes();
    void launch_failure();
    void exit_codes_data();
    void exit_codes();
    void watchdog_with_fast_clock();
    void stop_while_output_flows();
    void stop_while_silent_kills_through_list();
    void stop_before_registration_kills_at_once();
    void nothing_reported_after_return();
    void helpers_end_with_the_run_data();
    void helpers_end_with_the_run();
    void endless_line_is_cut();
    void counts_are_spared_but_first_and_last_arrive();
    void held_count_arrives_while_silent();
    void script_path_with_line_feed();

private:
    QString script(const QStringList& sim_lines, const QString& name = QStringLiteral("shot.nk"));
    RenderResult run(const QString& nk, Recorder& rec, int first = 1, int last = 3,
                     const QString& node = QString(), StopEvent* stop = nullptr,
                     ProcessList* list = nullptr, const RenderOptions& opt = {});

    std::unique_ptr<QTemporaryDir> dir_;
    QString log_;
};

// QtTest calls init before each test function, so each gets a new folder and log; replacing dir_
// deletes the previous folder.
void TestRenderRunner::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    log_ = dir_->filePath(QStringLiteral("render.log"));
}

// Each line of sim_lines becomes a "# sim:" comment after a minimal Root block; an empty list
// gives a script with none.
QString TestRenderRunner::script(const QStringList& sim_lines, const QString& name) {
    const QString path = dir_->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("Root {\n first_frame 1\n}\n");
    for (const QString& l : sim_lines)
        f.write("# sim: " + l.toUtf8() + "\n");
    return path;
}

// Adds --cont as the extra argument and passes the range length as the expected frame total;
// without a caller's StopEvent, a local one that nobody sets is used.
RenderResult TestRenderRunner::run(const QString& nk, Recorder& rec, int first, int last,
                                   const QString& node, StopEvent* stop, ProcessList* list,
                                   const RenderOptions& opt) {
    StopEvent local;
    return run_render(SIM, nk, first, last, node, rec.progress(), rec.stage(), log_,
                      stop ? *stop : local, list, {QStringLiteral("--cont")}, last - first + 1,
                      opt);
}

void TestRenderRunner::command_and_log() {
    const QString args_file = dir_->filePath(QStringLiteral("args.txt"));
    // With this variable set, the simulator writes the arguments it received to args_file, one per
    // line.
    qputenv("NUKE_SIM_ARGS_FILE", args_file.toUtf8());
    Recorder rec;
    const QString nk =
        script({QStringLiteral("print Hello <b>"), QStringLiteral("frames rendering 0")},
               QStringLiteral("镜头 010.nk"));
    // Frames 1001 to 1003 with node Write2 must become -X Write2, the script path and 1001-1003,
    // after the extra --cont.
    const RenderResult r = run(nk, rec, 1001, 1003, QStringLiteral("Write2"));
    qunsetenv("NUKE_SIM_ARGS_FILE");
    QCOMPARE(r.frames_rendered, 3);
    QCOMPARE(r.return_code, 0);
    QVERIFY(!r.failure);
    QCOMPARE(rec.calls.load(), 3);
    QCOMPARE(read_all(args_file).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{"--cont", "-X", "Write2", nk, "1001-1003"}));

    // The log starts with a blank line before the header, and the CMD line quotes the script path
    // because it contains a space.
    const QStringList log = read_all(log_).split(u'\n');
    QCOMPARE(log[0], QString());
    QVERIFY(log[1].startsWith(QStringLiteral("=== Render 镜头 010.nk \u2014 ")));
    QCOMPARE(log[2], QStringLiteral("CMD: %1 --cont -X Write2 '%2' 1001-1003").arg(SIM, nk));
    // Child output is logged as it came, markup included.
    QCOMPARE(log[3], QStringLiteral("Hello <b>"));
    QCOMPARE(log[4], QStringLiteral("Rendering frame 1001"));
    QVERIFY(log.contains(QStringLiteral("=== Done (ret=0) \u2014 rendered: 3 ===")));
    const QStringList stages = rec.snapshot();
    QCOMPARE(stages.first(), QStringLiteral("准备启动"));
    QCOMPARE(stages[1], QStringLiteral("启动Nuke中 · 0s"));
    QCOMPARE(stages.last(), QStringLiteral("渲染中 · 3/3"));
}

void TestRenderRunner::real_formats_data() {
    QTest::addColumn<QString>("frames"); // the simulator's "frames" arguments
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("one write node") << "nuke 20 1" << 1 << 4;
    QTest::newRow("three write nodes") << "nuke 20 3" << 1001 << 1004;
    QTest::newRow("slow frames with dots") << "slow 20 2" << 1 << 4;
    QTest::newRow("no frame lines") << "writing 20 3" << 1 << 4;
    QTest::newRow("negative frames") << "slow 20 1" << -4 << -1;
    QTest::newRow("movie") << "nuke 20 1 mov" << 1 << 4;
    QTest::newRow("movie with dots") << "slow 20 1 mov" << 1 << 4;
    QTest::newRow("movie, no frame lines") << "writing 20 1 mov" << 1 << 4;
    QTest::newRow("three movies") << "slow 20 3 mxf" << 1 << 4;
}

void TestRenderRunner::real_formats() {
    QFETCH(QString, frames);
    QFETCH(int, first);
    QFETCH(int, last);
    Recorder rec;
    const QString nk = script(
        {QStringLiteral("banner"), QStringLiteral("verbose"), QStringLiteral("frames ") + frames});
    const RenderResult r = run(nk, rec, first, last);
    const int n = last - first + 1;
    QCOMPARE(r.frames_rendered, n);
    // Each frame counted once: the batch's frame total neither runs ahead nor falls behind.
    QCOMPARE(rec.calls.load(), n);
    const QStringList stages = rec.snapshot();
    QVERIFY(stages.contains(QStringLiteral("初始化插件")));
    QCOMPARE(stages.last(), QStringLiteral("渲染中 · %1/%1").arg(n));
    // The detail only moves forward, and no report repeats the one before it.
    int shown = 0;
    // Each stage must differ from the one before it, and among count stages the done number must
    // rise and stay within the total.
    for (qsizetype i = 0; i < stages.size(); ++i) {
        QVERIFY2(i == 0 || stages[i] != stages[i - 1], qPrintable(stages.join(u'|')));
        const QString prefix = QStringLiteral("渲染中 · ");
        // Stages without the prefix or without a slash are not counts and are skipped.
        if (!stages[i].startsWith(prefix) || !stages[i].contains(u'/'))
            continue;
        const int done = stages[i].mid(prefix.size()).section(u'/', 0, 0).toInt();
        QVERIFY2(done > shown && done <= n, qPrintable(stages.join(u'|')));
        shown = done;
    }
}

void TestRenderRunner::line_ends_and_bytes() {
    Recorder rec;
    // The raw-string escapes are written to the script as text; judging by the expected log, the
    // child emits a lone \r, a \r\n pair, invalid bytes, and a \r whose \n comes only in a later
    // write.
    const QString nk =
        script({QStringLiteral(R"(raw Loading a\rRendering frame 1\r\nbad \xff\xfe end\n)"),
                QStringLiteral(R"(raw Rendering frame 2\r)"),
                QStringLiteral(R"(raw \nlast line without end)")});
    const RenderResult r = run(nk, rec, 1, 2);
    QCOMPARE(r.frames_rendered, 2);
    QCOMPARE(rec.calls.load(), 2);
    const QString log = read_all(log_);
    // A lone \r ends a line just as \r\n does.
    QVERIFY(log.contains(QStringLiteral("\nLoading a\nRendering frame 1\nbad ")));
    // The split "\r" + "\n" is one line end, not an empty line.
    QVERIFY(
        log.contains(QStringLiteral("\nRendering frame 2\nlast line without end=== Done (ret=0)")));
    // The line with invalid bytes is logged and still ends at its own line feed.
    QVERIFY(log.contains(QStringLiteral(" end\n")));
}

void TestRenderRunner::launch_failure() {
    Recorder rec;
    StopEvent stop;
    ProcessList list;
    // A program that does not exist is launched, with no extra arguments.
    const RenderResult r =
        run_render(dir_->filePath(QStringLiteral("no-such-nuke")), script({}), 1, 2, QString(),
                   rec.progress(), rec.stage(), log_, stop, &list, {}, 2);
    QCOMPARE(r.frames_rendered, 0);
    // A failed launch returns -1 and names the program at the start of launch_error. It logs the
    // command and the failure but no Done line, and leaves nothing in the process list.
    QCOMPARE(r.return_code, -1);
    QVERIFY2(r.launch_error.startsWith(dir_->filePath(QStringLiteral("no-such-nuke"))),
             qPrintable(r.launch_error));
    QCOMPARE(rec.snapshot().last(), QStringLiteral("失败 · 启动 Nuke 失败"));
    const QString log = read_all(log_);
    QVERIFY(log.contains(QStringLiteral("CMD: ")));
    QVERIFY(log.contains(QStringLiteral("!!! LAUNCH FAILED: ")));
    QVERIFY(!log.contains(QStringLiteral("=== Done")));
    QCOMPARE(list.size(), 0);
}

void TestRenderRunner::exit_codes_data() {
    QTest::addColumn<QStringList>("sim");
    QTest::addColumn<int>("ret");
    QTest::addColumn<int>("frames");
    // Each row gives the child's exit code and the frames it reported; a crash still keeps frames
    // counted before it.
    QTest::newRow("render error") << QStringList{"frames nuke 0", "exit 1"} << 1 << 3;
    QTest::newRow("licence") << QStringList{"license"} << 100 << 0;
    QTest::newRow("silent exit") << QStringList{} << 0 << 0;
    QTest::newRow("crash") << QStringList{"print Rendering frame 1", "crash"} << -6 << 1;
    // Frame 1 is counted from its finished lines; the Writing line for frame 2 never completes
    // before the crash, so it adds nothing.
    QTest::newRow("crash while a frame writes")
        << QStringList{"print Writing /o/a.0001.exr took 0.4 seconds", "print Frame 1 (1 of 3)",
                       "raw Writing /o/a.0002.exr .1.3", "crash"}
        << -6 << 1;
}

void TestRenderRunner::exit_codes() {
    QFETCH(QStringList, sim);
    QFETCH(int, ret);
    QFETCH(int, frames);
    Recorder rec;
    // An empty list would mean the simulator's default render; keep the child silent instead.
    if (sim.isEmpty())
        sim << QStringLiteral("sleep 10");
    const RenderResult r = run(script(sim), rec);
    QCOMPARE(r.return_code, ret);
    QCOMPARE(r.frames_rendered, frames);
    QVERIFY(read_all(log_).contains(
        QStringLiteral("=== Done (ret=%1) \u2014 rendered: %2 ===").arg(ret).arg(frames)));
}

void TestRenderRunner::watchdog_with_fast_clock() {
    // A clock running forty times faster than real time walks a silent child through
    // every threshold in about half a second.
    QElapsedTimer real;
    real.start();
    RenderOptions opt;
    // The injected clock reports forty seconds per real second, and the watchdog looks at it every
    // 10 ms.
    opt.clock = [&real] { return double(real.nsecsElapsed()) / 1e9 * 40.0; };
    opt.watchdog_interval_ms = 10;
    Recorder rec;
    // The child stays silent through the sleep and then prints one frame line, so until then only
    // the watchdog moves the stages.
    const RenderResult r =
        run(script({QStringLiteral("sleep 600"), QStringLiteral("print Rendering frame 1")}), rec,
            1, 1, QString(), nullptr, nullptr, opt);
    QCOMPARE(r.frames_rendered, 1);
    // Seconds may be skipped on a loaded machine; the stages come in order all the same.
    const QStringList stages = rec.snapshot();
    qsizetype at = 0;
    for (const char* want :
         {"启动Nuke中 · 0s", "加载脚本 · ", "初始化插件 · ", "准备渲染 · ", "渲染中 · 1/1"}) {
        const QString prefix = QString::fromUtf8(want);
        // at only moves forward, so each wanted prefix must appear after the previous one, with
        // other reports allowed between them.
        while (at < stages.size() && !stages[at].startsWith(prefix))
            ++at;
        QVERIFY2(at < stages.size(), want);
    }
}

void TestRenderRunner::stop_while_output_flows() {
    Recorder rec;
    StopEvent stop;
    ProcessList list;
    // Replaces the recorder's callback: the second counted frame sets the stop flag from inside
    // the progress callback.
    auto progress = [&](std::optional<int>) {
        if (++rec.calls == 2)
            stop.set();
    };
    const RenderResult r = run_render(SIM, script({QStringLiteral("frames rendering 30")}), 1, 100,
                                      QString(), progress, rec.stage(), log_, stop, &list, {}, 100);
    // Stopping at the second frame leaves exactly two frames counted and logged, no third frame
    // line, and a negative return code from the kill.
    QCOMPARE(r.frames_rendered, 2);
    QVERIFY(r.return_code < 0); // killed
    const QString log = read_all(log_);
    QVERIFY(log.contains(QStringLiteral("Rendering frame 2\n")));
    QVERIFY(!log.contains(QStringLiteral("Rendering frame 3\n")));
    QVERIFY(log.contains(QStringLiteral("rendered: 2 ===")));
    // The killed child is no longer listed once run_render returns.
    QCOMPARE(list.size(), 0);
}

void TestRenderRunner::stop_while_silent_kills_through_list() {
    Recorder rec;
    StopEvent stop;
    ProcessList list;
    // Polls from another thread because run_render blocks this one until the child ends.
    std::thread stopper([&] {
        // Wait until the child is registered, then stop the way the batch does.
        while (list.size() == 0)
            QThread::msleep(5);
        stop.set();
        list.kill_all();
    });
    QElapsedTimer t;
    t.start();
    const RenderResult r =
        run(script({QStringLiteral("sleep 20000")}), rec, 1, 3, QString(), &stop, &list);
    stopper.join();
    // The child would sleep for 20 s, so ending within 5 s shows that the kill through the list
    // took effect.
    QVERIFY(t.elapsed() < 5000);
    QVERIFY(r.return_code < 0);
    QCOMPARE(list.size(), 0);
}

void TestRenderRunner::stop_before_registration_kills_at_once() {
    // The stop went through the process list before this child was added to it.
    Recorder rec;
    StopEvent stop;
    // Set before the call, with the list still empty, so only the flag can end the 20 s sleep
    // within 5 s.
    stop.set();
    ProcessList list;
    QElapsedTimer t;
    t.start();
    const RenderResult r =
        run(script({QStringLiteral("sleep 20000")}), rec, 1, 3, QString(), &stop, &list);
    QVERIFY(t.elapsed() < 5000);
    QVERIFY(r.return_code < 0);
}

void TestRenderRunner::nothing_reported_after_return() {
    Recorder rec;
    RenderOptions opt;
    // A 5 ms watchdog over a 300 ms silence makes many timed reports, any of which could arrive
    // after the return.
    opt.watchdog_interval_ms = 5;
    run(script({QStringLiteral("sleep 300")}), rec, 1, 3, QString(), nullptr, nullptr, opt);
    const auto n = rec.snapshot().size();
    QTest::qSleep(100); // real time passes; no thread of the run may report any more
    QCOMPARE(rec.snapshot().size(), n);
}

void TestRenderRunner::helpers_end_with_the_run_data() {
    QTest::addColumn<QStringList>("sim");
    // "flag": after two frames, "list": as the window does, "stall": silent past the time-out
    QTest::addColumn<QString>("stop_how");
    QTest::addColumn<bool>("killed");
    QTest::newRow("stop while output flows")
        << QStringList{"frames rendering 30"} << "flag" << true;
    QTest::newRow("stop while silent") << QStringList{"sleep 20000"} << "list" << true;
    QTest::newRow("stalled") << QStringList{"frames rendering 2", "sleep 20000"} << "stall" << true;
    // Here the child ends on its own with code 0 while its helper is still running.
    QTest::newRow("wrapper exits 0")
        << QStringList{"sleep 200", "frames rendering 0", "exit 0"} << QString() << false;
}

void TestRenderRunner::helpers_end_with_the_run() {
#if !defined(Q_OS_LINUX)
    QSKIP("looks at processes through /proc");
#else
    QFETCH(QStringList, sim);
    QFETCH(QString, stop_how);
    QFETCH(bool, killed);
    const QString pid_file = dir_->filePath(QStringLiteral("helper.pid"));
    // Each row first has the child start a helper, recorded in pid_file, that would otherwise live
    // for 60 s.
    sim.prepend(QStringLiteral("spawn %1 60000").arg(pid_file));
    Recorder rec;
    StopEvent stop;
    ProcessList list;
    std::atomic<qint64> helper{0};
    std::atomic<qint64> group{-1};
    // Notes the helper and its group while they live, then stops as the row says.
    std::thread watcher([&] {
        QElapsedTimer t;
        t.start();
        // Waits up to 10 s for the pid file, polling every 2 ms.
        while (read_pid_file(pid_file) == 0 && t.elapsed() < 10000)
            QThread::msleep(2);
        helper = read_pid_file(pid_file);
        // The group is read while the helper is alive, so it can be checked after the run.
        group = live_pgid(helper);
        if (stop_how == QLatin1String("list")) {
            stop.set();
            list.kill_all();
        }
    });
    auto progress = [&](std::optional<int>) {
        if (++rec.calls == 2 && stop_how == QLatin1String("flag"))
            stop.set();
    };
    RenderOptions options;
    if (stop_how == QLatin1String("stall")) {
        // 0.6 s of silence counts as a stall, checked every 50 ms, so the sleep after two frames
        // trips it.
        options.stall_timeout = 0.6;
        options.watchdog_interval_ms = 50;
    }
    const RenderResult r = run_render(SIM, script(sim), 1, 100, QString(), progress, rec.stage(),
                                      log_, stop, &list, {}, 100, options);
    watcher.join();
    // stalled is expected to be set only for the stall row.
    QCOMPARE(r.stalled, stop_how == QLatin1String("stall"));
    // Ends a helper that is still alive when a check below fails, so it does not outlive the test.
    auto leftover = qScopeGuard([&] { end_leftover(helper); });
    QVERIFY(helper > 0);
    QCOMPARE(r.return_code < 0, killed);
    // Nothing of the child's group survives the run, the helper included.
    QTRY_VERIFY_WITH_TIMEOUT(live_pgid(helper) < 0, 5000);
    if (group > 0) {
        // The child's group is not this test's own, so ending that group leaves the test process
        // alone.
        QVERIFY(group != qint64(::getpgrp()));
        QTRY_VERIFY_WITH_TIMEOUT(live_members(group).isEmpty(), 5000);
    }
#endif
}

void TestRenderRunner::counts_are_spared_but_first_and_last_arrive() {
    // Thousands of frames in a burst: the listener is not told of every count, but of the first
    // at once, of the last before the render returns, and of the others in order.
    const int n = 20000;
    Recorder rec;
    const RenderResult r = run(script({QStringLiteral("burst")}), rec, 1, n);
    QCOMPARE(r.frames_rendered, n);
    // Every frame still reaches the progress callback; only the stage reports are spared, to fewer
    // than one per ten frames.
    QCOMPARE(rec.calls.load(), n);
    const QStringList stages = rec.snapshot();
    const QString prefix = QStringLiteral("渲染中 · ");
    const QStringList counts = stages.filter(prefix);
    QVERIFY2(!counts.isEmpty() && counts.size() < n / 10,
             qPrintable(QString::number(counts.size())));
    QCOMPARE(counts.first(), QStringLiteral("渲染中 · 1/%1").arg(n));
    QCOMPARE(stages.last(), QStringLiteral("渲染中 · %1/%1").arg(n));
    int shown = 0;
    for (const QString& c : counts) {
        const int done = c.mid(prefix.size()).section(u'/', 0, 0).toInt();
        QVERIFY2(done > shown, qPrintable(counts.join(u'|')));
        shown = done;
    }
}

void TestRenderRunner::held_count_arrives_while_silent() {
    // The second count comes right after the first and is held back; the render then goes
    // silent, and the count must not wait for the output to go on.
    const QString nk =
        script({QStringLiteral("print Frame 1 (1 of 3)"), QStringLiteral("print Frame 2 (2 of 3)"),
                QStringLiteral("sleep 2500"), QStringLiteral("print Frame 3 (3 of 3)")});
    QElapsedTimer clock;
    clock.start();
    // insert replaces an earlier entry, so each stage text maps to the last time it was seen.
    QHash<QString, qint64> seen_at;
    StopEvent stop;
    // No process list, and a progress callback that does nothing; only the timing of stages
    // matters.
    const RenderResult r = run_render(
        SIM, nk, 1, 3, QString(), [](std::optional<int>) {},
        [&](const StageReport& s) { seen_at.insert(stage_text(s), clock.elapsed()); }, log_, stop,
        nullptr, {QStringLiteral("--cont")}, 3);
    QCOMPARE(r.frames_rendered, 3);
    const QString second = QStringLiteral("渲染中 · 2/3");
    const QString third = QStringLiteral("渲染中 · 3/3");
    QVERIFY2(seen_at.contains(second) && seen_at.contains(third),
             qPrintable(seen_at.keys().join(u'|')));
    // 2/3 must arrive more than 1.5 s before 3/3, which places it inside the 2.5 s silence rather
    // than with frame 3's output.
    QVERIFY2(seen_at[second] + 1500 < seen_at[third],
             qPrintable(QStringLiteral("%1 ms, %2 ms").arg(seen_at[second]).arg(seen_at[third])));
}

void TestRenderRunner::endless_line_is_cut() {
    // 50 MiB without a line end, then a frame line.
    const qsizetype total = 800 * 65536;
    Recorder rec;
    const QString nk = script({QStringLiteral("blob %1").arg(total), QStringLiteral("print "),
                               QStringLiteral("print Rendering frame 1")});
    // Peak resident size in KiB from the VmHWM line of /proc/self/status, or -1 where that file
    // cannot be read.
    const auto peak_kib = [] {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray& l : f.readAll().split('\n')) {
            if (l.startsWith("VmHWM:"))
                return l.mid(6).trimmed().split(' ').first().toLongLong();
        }
        return qint64(-1);
    };
    const qint64 before = peak_kib();
    const RenderResult r = run(nk, rec, 1, 1);
    const qint64 after = peak_kib();
    QCOMPARE(r.frames_rendered, 1);
    // The peak may grow by less than 32 MiB while 50 MiB pass through, so the line is never held
    // whole; without /proc this check is skipped.
    if (before >= 0)
        QVERIFY2(after - before < 32 * 1024, qPrintable(QString::number(after - before)));
    QFile log(log_);
    QVERIFY(log.open(QIODevice::ReadOnly));
    qsizetype longest = 0;
    qsizetype x_bytes = 0;
    bool frame_line = false;
    while (!log.atEnd()) {
        // Reads at most 1 MiB per call, and size - 1 drops the line feed.
        const QByteArray line = log.readLine(1 << 20);
        longest = std::max(longest, line.size() - 1);
        if (line.startsWith('x'))
            x_bytes += line.size() - 1;
        frame_line = frame_line || line == "Rendering frame 1\n";
    }
    // The longest logged line is exactly 65536 bytes and the x bytes add up to the total, so the
    // endless line is cut into 800 pieces without losing bytes, and the frame line after it is
    // still recognised.
    QCOMPARE(longest, qsizetype(65536));
    QCOMPARE(x_bytes, total);
    QVERIFY(frame_line);
}

void TestRenderRunner::script_path_with_line_feed() {
#if defined(Q_OS_WIN)
    QSKIP("Windows file names cannot hold a line feed");
#else
    Recorder rec;
    const QString nk =
        script({QStringLiteral("print Rendering frame 1")}, QStringLiteral("a\nb.nk"));
    const RenderResult r = run(nk, rec, 1, 1);
    QCOMPARE(r.frames_rendered, 1); // the simulator got the path as it is
    const QStringList log = read_all(log_).split(u'\n');
    // The header quotes the name as $'...' with \n escaped, so it stays on one line.
    QVERIFY2(log[1].startsWith(QStringLiteral("=== Render $'a\\nb.nk' \u2014 ")),
             qPrintable(log[1]));
    const QString quoted = QStringLiteral("$'%1'").arg(dir_->filePath(QStringLiteral("a\\nb.nk")));
    // Without a node the command uses -x, and a single frame is given as 1 rather than as a range.
    QCOMPARE(log[2], QStringLiteral("CMD: %1 --cont -x %2 1").arg(SIM, quoted));
    QCOMPARE(log[3], QStringLiteral("Rendering frame 1"));
#endif
}

MORVANE_TEST_MAIN(TestRenderRunner, QCoreApplication)
#include "test_render_runner.moc"
