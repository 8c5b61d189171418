/*
 * Runs ConvertThread against the real ffmpeg and ffprobe on clips made once in initTestCase, and
 * checks what its signals deliver to the test thread. run_jobs connects the four signals into a
 * Run, starts the thread, spins the event loop until sig_done, and then joins it. Most cases
 * compare the sequence of states, the logged command lines, the progress values and the files left
 * on disk. PathOverride hides ffmpeg or ffprobe, or puts a wrapper in front of them, for the
 * length of a scope. The abort cases drive a ConvertThread themselves so that they can act while
 * ffmpeg is still running.
 */
#include "clips.h"
#include "common/hard_link.h"
#include "common/process_probe.h"
#include "common/test_env.h"
#include "core/platform/shell_words.h"
#include "core/tools/video_convert/convert_rules.h"
#include "core/tools/video_convert/convert_thread.h"
#include "core/tools/video_convert/ffmpeg_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// A short word per state, so that a run's reports read as one list of texts.
QString state_word(ConvertState state) {
    // The fallback after the switch covers any value outside the three cases, so every report
    // still yields a word.
    switch (state) {
    case ConvertState::Working:
        return QStringLiteral("work");
    case ConvertState::Done:
        return QStringLiteral("done");
    case ConvertState::Failed:
        return QStringLiteral("fail");
    }
    return QStringLiteral("?");
}

// Everything a run reported, in the order it reached the GUI thread.
struct Run {
    // Keeping all three kinds in one list preserves their relative order, so a case can check, for
    // example, that "prog 0 100" comes after "state 0 done".
    QStringList events; // "state <row> <state>", "prog <row> <percent>", "log <line>"
    // These three lists each hold one kind alone, in arrival order, for comparisons that ignore
    // the other kinds.
    QStringList log;
    QList<int> progress;
    QStringList states;
    // Set only by the sig_done handler; run_jobs polls it to know that the run is over.
    bool done = false;

    // Picks out the logged ffmpeg invocations, one per pass started, and skips error lines and
    // ffmpeg's own output. A two-pass gif job therefore yields two lines.
    QStringList commands() const {
        QStringList out;
        // The binary path is quoted the same way the thread displays it, so the prefix still
        // matches when the path contains spaces.
        const QString prefix = quote_posix(ffmpeg_bin()) + QStringLiteral(" -y -i ");
        for (const QString& line : log)
            if (line.startsWith(prefix))
                out.append(line);
        return out;
    }
};

// Sets PATH for the lifetime of the object.
class PathOverride {
public:
    // The previous PATH is read before it is replaced, so that the destructor can put it back when
    // the scope ends.
    explicit PathOverride(const QString& path) : old_(qgetenv("PATH")) {
        // encodeName gives the local 8-bit form used for file names, which is what the environment
        // expects.
        qputenv("PATH", QFile::encodeName(path));
    }
    ~PathOverride() { qputenv("PATH", old_); }

private:
    QByteArray old_;
};

} // namespace

// The ffmpeg runner against the real ffmpeg and ffprobe on generated clips.
class TestConvertThread : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before any other slot. Each slot ending in _data supplies the rows
    // for the slot of the same name without that suffix.
    void initTestCase();
    void mp4_with_default_args();
    void gif_in_two_passes_data();
    void gif_in_two_passes();
    void copy_with_resize_fails_cleanly();
    void failing_pass_data();
    void failing_pass();
    void missing_ffmpeg();
    void missing_ffprobe_gives_only_final_progress();
    void unreadable_source();
    void probe_remembers_only_unchanged_files();
    void destination_is_the_source_data();
    void destination_is_the_source();
    void destination_that_appeared_is_kept();
    void odd_characters_reach_ffmpeg_unchanged();
    void abort_kills_and_removes_partial_output();
    void abort_ends_what_ffmpeg_started();

private:
    Run run_jobs(const QList<ConvertJob>& jobs);
    ConvertJob default_job(const QString& src, const QString& dst) const;

    // Holds every file the cases share; it is deleted together with the test object.
    QTemporaryDir tmp_;
    // Made by initTestCase: clip_ is 2 seconds at 160x120, long_clip_ is 20 seconds at 320x240
    // (long enough to abort midway), and bad_ is plain text.
    QString clip_;
    QString long_clip_;
    QString bad_;
};

void TestConvertThread::initTestCase() {
    QVERIFY(tmp_.isValid());
    clip_ = tmp_.filePath("clip.mp4");
    long_clip_ = tmp_.filePath("long.mp4");
    bad_ = tmp_.filePath("bad.mp4");
    QVERIFY(make_clip(clip_, 2, "160x120"));
    QVERIFY(make_clip(long_clip_, 20, "320x240"));
    QFile bad(bad_);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Nothing closes the file explicitly; it is flushed when the QFile goes out of scope.
    bad.write("this is not a video\n");
}

Run TestConvertThread::run_jobs(const QList<ConvertJob>& jobs) {
    Run run;
    ConvertThread th(jobs);
    // The lambdas use this as their context, so they run on the test thread as queued calls. They
    // are delivered only while qWaitFor spins the event loop.
    connect(&th, &ConvertThread::sig_state, this, [&](int row, ConvertState state) {
        const QString s = state_word(state);
        run.events << QStringLiteral("state %1 %2").arg(row).arg(s);
        run.states << s;
    });
    connect(&th, &ConvertThread::sig_prog, this, [&](int row, int p) {
        run.events << QStringLiteral("prog %1 %2").arg(row).arg(p);
        run.progress << p;
    });
    connect(&th, &ConvertThread::sig_log, this, [&](const QString& line) {
        run.events << QStringLiteral("log ") + line;
        run.log << line;
    });
    connect(&th, &ConvertThread::sig_done, this, [&] { run.done = true; });
    th.start();
    // A timeout only warns. The assertions that follow in each case are what fail.
    if (!QTest::qWaitFor([&run] { return run.done; }, 120000))
        qWarning("the run did not end in time");
    // The thread must end before th and run, which the lambdas capture by reference, go out of
    // scope.
    th.wait();
    return run;
}

ConvertJob TestConvertThread::default_job(const QString& src, const QString& dst) const {
    // Row 0, args built from default ConvertOptions, mp4 mux and no gif filter.
    return {0, src, dst, build_convert_args({}).args, "mp4", QString()};
}

void TestConvertThread::mp4_with_default_args() {
    const QString dst = tmp_.filePath("default_out.mp4");
    const ConvertJob job = default_job(clip_, dst);
    const Run run = run_jobs({job});
    QCOMPARE(run.states, (QStringList{"work", "done"}));
    QCOMPARE(run.events.first(), QStringLiteral("state 0 work"));
    // The first log line is the displayed form of the first pass that build_passes produces for
    // this job with the ffmpeg found on PATH.
    QCOMPARE(run.log.first(), display_command_line(build_passes(job, ffmpeg_bin(), QString())[0]));
    // Progress from ffmpeg's own "time=" lines, then 100 right after "done".
    QVERIFY2(run.progress.size() >= 2, qPrintable(run.events.join('\n')));
    // The last two events are the done state followed by the final 100.
    QCOMPARE(run.events.mid(run.events.size() - 2), (QStringList{"state 0 done", "prog 0 100"}));
    QCOMPARE(video_size(dst), QStringLiteral("160x120"));
}

void TestConvertThread::gif_in_two_passes_data() {
    QTest::addColumn<QString>("gif_filter");
    QTest::addColumn<QString>("size");
    QTest::newRow("no resize, no fps") << ""
                                       << "160x120";
    // The scale in the filter sets the expected output size, here 96x72 instead of the clip's
    // 160x120.
    QTest::newRow("resize and fps") << "scale=96:72:flags=lanczos,fps=5"
                                    << "96x72";
}

void TestConvertThread::gif_in_two_passes() {
    QFETCH(QString, gif_filter);
    QFETCH(QString, size);
    // The data tag in the name keeps the outputs of the two rows apart.
    const QString dst = tmp_.filePath(QStringLiteral("out_%1.gif").arg(QTest::currentDataTag()));
    // No args are given: the gif passes are built from the mux and the filter alone.
    const Run run = run_jobs({{3, clip_, dst, {}, "gif", gif_filter}});
    QCOMPARE(run.states, (QStringList{"work", "done"}));
    const QStringList cmds = run.commands();
    QCOMPARE(cmds.size(), 2);
    const QStringList pass1 = split_posix(cmds[0]).value_or(QStringList());
    const QStringList pass2 = split_posix(cmds[1]).value_or(QStringList());
    // The palette image is the output of pass 1, so it is the last argument.
    const QString palette = pass1.last();
    QVERIFY(palette.endsWith(".png"));
    // A given filter chain is joined to palettegen and paletteuse with a comma. With an empty
    // filter those two stand alone.
    const QString prefix = gif_filter.isEmpty() ? QString() : gif_filter + ',';
    // mid(1) drops the program path so that only the arguments are compared.
    QCOMPARE(pass1.mid(1), (QStringList{"-y", "-i", clip_, "-vf",
                                        prefix + "palettegen=reserve_transparent=1", palette}));
    QCOMPARE(pass2.mid(1),
             (QStringList{"-y", "-i", clip_, "-i", palette, "-lavfi", prefix + "paletteuse", dst}));
    // No progress during the palette pass.
    const qsizetype second = run.events.indexOf("log " + cmds[1]);
    for (qsizetype i = 0; i < second; ++i)
        QVERIFY2(!run.events[i].startsWith("prog"), qPrintable(run.events[i]));
    // The temporary palette is removed once the job is over.
    QVERIFY(!QFile::exists(palette));
    QFile out(dst);
    QVERIFY(out.open(QIODevice::ReadOnly));
    // GIF files begin with the signature "GIF8".
    QCOMPARE(out.read(4), QByteArray("GIF8"));
    QCOMPARE(video_size(dst), size);
}

void TestConvertThread::copy_with_resize_fails_cleanly() {
    ConvertOptions o;
    o.vcodec = "copy";
    o.resize = true;
    o.width = 320;
    o.height = 240;
    const QString dst = tmp_.filePath("copy_resized.mov");
    // The hash taken before the run shows afterwards that a failing job leaves its source
    // untouched.
    const QByteArray before = file_hash(clip_);
    const Run run = run_jobs({{1, clip_, dst, build_convert_args(o).args, "mov", QString()}});
    // ffmpeg cannot filter a copied stream; its own reason is in the log.
    QCOMPARE(run.states, (QStringList{"work", "fail"}));
    // Besides the command line, the log holds ffmpeg's error output.
    QVERIFY(run.log.size() > 1);
    QVERIFY(run.progress.isEmpty());
    QCOMPARE(file_hash(clip_), before);
}

void TestConvertThread::failing_pass_data() {
    QTest::addColumn<QString>("mux");
    QTest::addColumn<QString>("gif_filter");
    QTest::addColumn<QString>("dst");
    QTest::newRow("missing output folder") << "mp4"
                                           << ""
                                           << "no/such/folder/a.mp4";
    QTest::newRow("palette pass") << "gif"
                                  << "nosuchfilter=1"
                                  << "bad_filter.gif";
}

void TestConvertThread::failing_pass() {
    QFETCH(QString, mux);
    QFETCH(QString, gif_filter);
    QFETCH(QString, dst);
    ConvertJob job = default_job(clip_, tmp_.filePath(dst));
    job.mux = mux;
    job.gif_filter = gif_filter;
    // The default mp4 args are dropped for the gif row, so only the unknown filter makes the
    // palette pass fail.
    if (mux == "gif")
        job.args.clear();
    const Run run = run_jobs({job});
    QCOMPARE(run.states, (QStringList{"work", "fail"}));
    // After a failed palette pass the second pass never starts.
    const QStringList cmds = run.commands();
    QCOMPARE(cmds.size(), 1);
    if (mux == "gif")
        QVERIFY(!QFile::exists(split_posix(cmds[0]).value_or(QStringList{""}).last()));
    QVERIFY(!QFile::exists(tmp_.filePath(dst)));
}

void TestConvertThread::missing_ffmpeg() {
    QTemporaryDir empty;
    PathOverride path(empty.path());
    // Two jobs on different rows show that the thread moves on to the next job after one fails.
    const Run run = run_jobs({default_job(clip_, tmp_.filePath("x1.mp4")),
                              {7, clip_, tmp_.filePath("x2.gif"), {}, "gif", QString()}});
    QCOMPARE(run.states, (QStringList{"work", "fail", "work", "fail"}));
    // The missing-ffmpeg error line is logged once per job.
    QCOMPARE(run.log.count(QStringLiteral("[Error] 找不到 ffmpeg 可执行文件")), 2);
    // Signals carry the job's own row, here 7, not its position in the list.
    QVERIFY(run.events.contains("state 7 fail"));
    QVERIFY(run.done);
}

void TestConvertThread::missing_ffprobe_gives_only_final_progress() {
#if defined(_WIN32)
    QSKIP("needs a symbolic link to ffmpeg");
#endif
    const QString real = QStandardPaths::findExecutable("ffmpeg");
    QVERIFY(!real.isEmpty());
    QTemporaryDir only_ffmpeg;
    // Only ffmpeg is linked into the folder, so ffprobe cannot be found on PATH.
    QVERIFY(QFile::link(real, only_ffmpeg.filePath("ffmpeg")));
    clear_duration_cache(); // the clip's duration was read by earlier runs
    PathOverride path(only_ffmpeg.path());
    const QString dst = tmp_.filePath("noprobe.mov");
    const Run run = run_jobs({{2, clip_, dst, {"-c", "copy"}, "mov", QString()}});
    QCOMPARE(run.states, (QStringList{"work", "done"}));
    // With no duration known, the only progress sent is the final 100.
    QCOMPARE(run.progress, QList<int>{100});
    QVERIFY(QFile::exists(dst));
}

void TestConvertThread::unreadable_source() {
    // This precondition shows that ffprobe itself rejects the text file.
    QVERIFY(!probe_duration(bad_).has_value());
    const Run run = run_jobs({default_job(bad_, tmp_.filePath("from_bad.mp4"))});
    QCOMPARE(run.states, (QStringList{"work", "fail"}));
    QVERIFY(run.progress.isEmpty());
    QVERIFY(run.log.size() > 1);
}

void TestConvertThread::probe_remembers_only_unchanged_files() {
    QTemporaryDir dir;
    const QString path = dir.filePath("changing.mp4");
    QVERIFY(QFile::copy(clip_, path));
    const double first = probe_duration(path).value_or(-1);
    QVERIFY(first > 1.5 && first < 2.5);
    {
        // Without ffprobe, the remembered reply still answers for the unchanged file...
        PathOverride none(dir.path());
        QCOMPARE(probe_duration(path).value_or(-1), first);
    }
    // ...but a file rewritten since is asked about again.
    QVERIFY(QFile::remove(path));
    // A 3-second clip replaces the 2-second one, so a fresh probe gives roughly 3 and passes the
    // first + 0.5 check.
    QVERIFY(make_clip(path, 3, "160x120"));
    QVERIFY(probe_duration(path).value_or(-1) > first + 0.5);
}

void TestConvertThread::destination_is_the_source_data() {
    QTest::addColumn<QString>("dst"); // relative to the case's folder, which is the cwd
    // An empty value makes the case use src itself, its absolute path, as the destination.
    QTest::newRow("identical text") << "";
    QTest::newRow("dot spelling") << "./same.mp4";
    QTest::newRow("dot-dot spelling") << "sub/../same.mp4";
#if !defined(_WIN32)
    QTest::newRow("symbolic link") << "link.mp4";
#endif
    QTest::newRow("hard link") << "hard.mp4";
}

void TestConvertThread::destination_is_the_source() {
    QFETCH(QString, dst);
    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkdir("sub"));
    const QString src = root.filePath("same.mp4");
    QVERIFY(QFile::copy(clip_, src));
#if !defined(_WIN32)
    QVERIFY(QFile::link(src, root.filePath("link.mp4")));
#endif
    QVERIFY(make_hard_link(src, root.filePath("hard.mp4")));
    const QByteArray before = file_hash(src);

    const QString old_cwd = QDir::currentPath();
    // Relative spellings of dst resolve against the case's folder. The old working directory is
    // restored straight after the run.
    QVERIFY(QDir::setCurrent(dir.path()));
    const Run run = run_jobs({default_job(src, dst.isEmpty() ? src : dst)});
    QDir::setCurrent(old_cwd);

    QCOMPARE(run.states, (QStringList{"work", "fail"}));
    // The refusal comes before any command is built, so the error is the only log line.
    QCOMPARE(run.log.size(), 1);
    QVERIFY2(run.log[0].startsWith(QStringLiteral("[Error] 输出文件就是输入文件本身")),
             qPrintable(run.log[0]));
    QVERIFY(run.commands().isEmpty());
    QCOMPARE(file_hash(src), before);
}

void TestConvertThread::destination_that_appeared_is_kept() {
    // Planned to a free name, but a file appeared there before the row's turn: it stays.
    QTemporaryDir dir;
    const QString dst = QDir(dir.path()).filePath("out.mp4");
    QFile f(dst);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("someone else's file");
    f.close();
    const Run run = run_jobs({default_job(clip_, dst)});
    // The row fails without starting ffmpeg, so the file that appeared keeps its contents.
    QCOMPARE(run.states, (QStringList{"work", "fail"}));
    QVERIFY(run.commands().isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("someone else's file"));
}

void TestConvertThread::odd_characters_reach_ffmpeg_unchanged() {
    QDir root(tmp_.path());
    QVERIFY(root.mkpath("out dir"));
#if defined(_WIN32)
    const QString dst = root.filePath("out dir/weird 'name'.mov");
#else
    // A backslash is an ordinary file name character outside Windows, so it is added only there.
    const QString dst = root.filePath("out dir/we\\ird 'name'.mov");
#endif
    const Run run = run_jobs({{0, clip_, dst, {"-c", "copy"}, "mov", QString()}});
    QCOMPARE(run.states, (QStringList{"work", "done"}));
    // The destination reaches the command line as one quote_posix word, placed last.
    QVERIFY(run.log.first().endsWith(' ' + quote_posix(dst)));
    // The embedded single quote is written in one of the two usual POSIX forms for a quote inside
    // a single-quoted word.
    QVERIFY(run.log.first().contains("'\\''") || run.log.first().contains("'\"'\"'"));
    QVERIFY(QFile::exists(dst));
}

void TestConvertThread::abort_kills_and_removes_partial_output() {
    const QString dst = tmp_.filePath("aborted.mp4");
    ConvertJob job = default_job(long_clip_, dst);
    // The veryslow preset in place of medium makes the encode last long enough to be aborted while
    // running.
    job.args.replace(job.args.indexOf("medium"), "veryslow");
    QStringList events;
    bool done = false;
    // The second job must never start once the first has been aborted.
    ConvertThread th({job, default_job(clip_, tmp_.filePath("never.mp4"))});
    connect(&th, &ConvertThread::sig_prog, this,
            [&](int row, int p) { events << QStringLiteral("prog %1 %2").arg(row).arg(p); });
    connect(&th, &ConvertThread::sig_state, this, [&](int row, ConvertState state) {
        events << QStringLiteral("state %1 %2").arg(row).arg(state_word(state));
    });
    connect(&th, &ConvertThread::sig_done, this, [&] { done = true; });
    th.start();
    // Wait for a progress value from a running ffmpeg, so that the output file exists.
    QTRY_VERIFY_WITH_TIMEOUT(!events.filter("prog 0").isEmpty(), 60000);
    QVERIFY(QFile::exists(dst));
    QElapsedTimer t;
    t.start();
    th.abort();
    // The join may take up to 10 seconds, but the check on the next line requires abort to finish
    // within 5.
    QVERIFY(th.wait(10000));
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    // Delivers any signals queued before the thread ended, so the checks below see them.
    QCoreApplication::processEvents();
    // An aborted run never emits sig_done.
    QVERIFY(!done);
    QVERIFY(!events.contains("state 0 done"));
    QVERIFY(!events.contains("state 1 work"));
    QVERIFY(!QFile::exists(dst));
    // The second row's output is absent because that job never ran.
    QVERIFY(!QFile::exists(tmp_.filePath("never.mp4")));
}

void TestConvertThread::abort_ends_what_ffmpeg_started() {
#if !defined(Q_OS_LINUX)
    QSKIP("looks at processes through /proc");
#else
    // An ffmpeg reached through a wrapper script that leaves a helper of its own running.
    QTemporaryDir bin;
    const QString pid_file = bin.filePath("helper.pid");
    const QString real = QStandardPaths::findExecutable("ffmpeg");
    QVERIFY(!real.isEmpty());
    QFile wrapper(bin.filePath("ffmpeg"));
    QVERIFY(wrapper.open(QIODevice::WriteOnly));
    // The script starts a background sleep, writes its pid, and then execs the real ffmpeg with
    // the same arguments. The helper is left running beside ffmpeg.
    wrapper.write(QStringLiteral("#!/bin/sh\nsleep 60 &\necho $! > '%1'\nexec '%2' \"$@\"\n")
                      .arg(pid_file, real)
                      .toUtf8());
    wrapper.close();
    QVERIFY(wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The wrapper's folder comes first on PATH, so it is found before the real ffmpeg.
    PathOverride path(bin.path() + u':' + qEnvironmentVariable("PATH"));

    ConvertJob job = default_job(long_clip_, tmp_.filePath("wrapped.mp4"));
    job.args.replace(job.args.indexOf("medium"), "veryslow");
    bool progress = false;
    ConvertThread th({job});
    connect(&th, &ConvertThread::sig_prog, this, [&](int, int) { progress = true; });
    th.start();
    QTRY_VERIFY_WITH_TIMEOUT(progress, 60000);
    const qint64 helper = read_pid_file(pid_file);
    // Ends the helper even when a check below fails and returns early.
    auto leftover = qScopeGuard([&] { end_leftover(helper); });
    QVERIFY(live_pgid(helper) > 0);
    th.abort();
    QVERIFY(th.wait(10000));
    // The helper must disappear after the abort, which shows that abort ends what the wrapper
    // started and not only ffmpeg.
    QTRY_VERIFY_WITH_TIMEOUT(live_pgid(helper) < 0, 5000);
#endif
}

MORVANE_TEST_MAIN(TestConvertThread, QCoreApplication)
#include "test_convert_thread.moc"
