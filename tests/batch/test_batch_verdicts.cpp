/*
 * Runs whole batches through the harness's Batch, with the Nuke simulator writing real frame
 * files. Each test checks the task's verdict text, the frame ranges the simulator was called with,
 * the log notes and the frame count. init gives every test a fresh temporary directory and points
 * NUKE_SIM_ARGS_FILE at args.txt inside it, which called_ranges reads back. script() writes a
 * small .nk whose "# sim:" lines steer the simulator. The data-driven scenarios cover most
 * verdicts; the other slots cover stop, future-dated files, shared licence waits and rendering
 * only missing frames.
 */
#include "common/batch_harness.h"
#include "common/image_files.h"
#include "common/test_env.h"
#include "core/render/output_check.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace morvane;
using namespace morvane::test;

namespace {

// A whole frame written long before any run, or dated `days` ahead when positive.
void make_old_file(const QString& path, int days = -2) {
    // The parent directory is made first so that write_frame can create the file before any render
    // has made out/.
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(test_images::write_frame(QFile::encodeName(path).toStdString(), 1));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // setFileTime acts on an open file, hence the ReadWrite open above. The default of -2 days
    // dates the file before the run, so a render that leaves it alone does not make it count as
    // fresh.
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(days),
                          QFileDevice::FileModificationTime));
}

} // namespace

// Whole batches through the core batch model and engine, with the simulator writing real
// files: the verdict of each kind of run, the retried ranges, the log notes and the count.
class TestBatchVerdicts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void scenarios_data();
    void scenarios();
    void stop_cancels_a_waiting_retry();
    void frame_dated_ahead_is_missing();
    void chunks_share_one_licence_wait();
    void stop_logs_no_exception_for_dropped_jobs();
    void render_only_missing_frames();
    void render_missing_renders_cut_frames_too();

private:
    // A script whose Write node `Write1` renders to `write_path`, with simulator lines.
    QString script(const QString& write_path, const QStringList& sim,
                   const QString& name = QStringLiteral("shot.nk"));

    // Recreated in init for every test, so scripts, outputs and the args file never carry over
    // from one test to the next. Tests put their leftover frames under dir_/out, matching the
    // relative out/ path the scripts name.
    std::unique_ptr<QTemporaryDir> dir_;
    // The file the simulator appends each call's arguments to; called_ranges reads the rendered
    // ranges back from it.
    QString args_file_;
};

void TestBatchVerdicts::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    args_file_ = dir_->filePath(QStringLiteral("args.txt"));
    // Set before any Batch starts, so every simulator process the batch launches inherits it.
    qputenv("NUKE_SIM_ARGS_FILE", args_file_.toUtf8());
}

void TestBatchVerdicts::cleanup() {
    qunsetenv("NUKE_SIM_ARGS_FILE");
}

QString TestBatchVerdicts::script(const QString& write_path, const QStringList& sim,
                                  const QString& name) {
    const QString path = dir_->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The Root spans frames 1-5, which the tests' ranges and counts of 5 rely on. write_path goes
    // into the file knob verbatim, so TCL expressions, $env and %V reach the output check as
    // written.
    f.write("Root {\n first_frame 1\n last_frame 5\n}\nWrite {\n file " + write_path.toUtf8() +
            "\n name Write1\n}\n");
    // One "# sim:" comment line per simulator instruction, in the given order.
    for (const QString& l : sim)
        f.write("# sim: " + l.toUtf8() + "\n");
    return path;
}

void TestBatchVerdicts::scenarios_data() {
    QTest::addColumn<QString>("write_path"); // the Write node's file knob
    QTest::addColumn<QStringList>("sim");    // after "output out/x.####.exr"
    QTest::addColumn<int>("retries");
    QTest::addColumn<bool>("errors_fail");
    QTest::addColumn<QList<int>>("old_frames"); // files left from an earlier render
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QStringList>("notes"); // each note starts with its row, in order

    const QString seq = QStringLiteral("out/x.####.exr");
    // Only a prefix: notes are compared with startsWith, so the file path that follows it does not
    // matter.
    const QString cant_open = QStringLiteral("任务1 报错：ERROR: Write1: Can't open ");
    QTest::newRow("clean") << seq << QStringList{"render 10"} << 1 << true << QList<int>{} << "完成"
                           << QStringList{"1-5"} << QStringList{};
    QTest::newRow("movie") << QStringLiteral("out/x.mov") << QStringList{"render 10"} << 1 << true
                           << QList<int>{} << "完成" << QStringList{"1-5"} << QStringList{};
    // fail-frame 3 leaves frame 3 unwritten. With one retry, the second call covers "3" alone and
    // leaves it missing again, so the task fails with one missing frame.
    QTest::newRow("skipped frame, retried alone")
        << seq << QStringList{"fail-frame 3", "render 10"} << 1 << true << QList<int>{}
        << "失败 · 缺帧 1" << QStringList{"1-5", "3"}
        << QStringList{cant_open, "任务1 缺帧 1：3", "任务1 第1次重试：帧 3", cant_open,
                       "任务1 缺帧 1：3"};
    // With zero retries there is a single call, and the note lists both missing frames, 2 and 4.
    QTest::newRow("skipped frames, no retries")
        << seq << QStringList{"fail-frame 2", "fail-frame 4", "render 10"} << 0 << true
        << QList<int>{} << "失败 · 缺帧 2" << QStringList{"1-5"}
        << QStringList{cant_open, "任务1 缺帧 2：2,4"};
    // A truncated frame 2 counts as bad, not missing. The retry renders frame 2 alone and the task
    // ends done.
    QTest::newRow("cut frame, rendered again alone")
        << seq << QStringList{"bad-frame 2", "render 10"} << 1 << true << QList<int>{} << "完成"
        << QStringList{"1-5", "2"}
        << QStringList{"任务1 坏帧 1：2", "任务1 坏帧文件 ", "任务1 第1次重试：帧 2"};
    QTest::newRow("cut frame, no retries")
        << seq << QStringList{"bad-frame 4", "render 10"} << 0 << true << QList<int>{}
        << "失败 · 坏帧 1" << QStringList{"1-5"}
        << QStringList{"任务1 坏帧 1：4", "任务1 坏帧文件 "};
    // Both a missing frame and a bad frame are found: the status names the missing one, and the
    // missing note comes before the bad-frame notes.
    QTest::newRow("cut DPX frame, missing frame first")
        << QStringLiteral("out/x.####.dpx")
        << QStringList{"bad-frame 1", "fail-frame 3", "render 10"} << 0 << true << QList<int>{}
        << "失败 · 缺帧 1" << QStringList{"1-5"}
        << QStringList{cant_open, "任务1 缺帧 1：3", "任务1 坏帧 1：1", "任务1 坏帧文件 "};
    // One skipped frame in a movie marks the whole file bad, so the note counts 5 frames over 1-5.
    QTest::newRow("short movie") << QStringLiteral("out/x.mov")
                                 << QStringList{"fail-frame 5", "render 10"} << 0 << true
                                 << QList<int>{} << "失败 · 坏帧 5" << QStringList{"1-5"}
                                 << QStringList{cant_open, "任务1 坏帧 5：1-5", "任务1 坏帧文件 "};
    // keep-frame 2 leaves the two-day-old file from make_old_file in place. It is judged missing,
    // and the retry of frame 2 leaves it again.
    QTest::newRow("old frame left in place")
        << seq << QStringList{"keep-frame 2", "render 10"} << 1 << true << QList<int>{2}
        << "失败 · 缺帧 1" << QStringList{"1-5", "2"}
        << QStringList{"任务1 缺帧 1：2", "任务1 第1次重试：帧 2", "任务1 缺帧 1：2"};
    // Old files at frames 1 and 5 are overwritten by the render, so they pass and nothing is
    // retried.
    QTest::newRow("old frames, all rendered anew")
        << seq << QStringList{"render 10"} << 1 << true << QList<int>{1, 5} << "完成"
        << QStringList{"1-5"} << QStringList{};
    // The 1 s stall timeout ends the hung run after frames 1-2, so 3-5 are retried. The retry
    // hangs again after two frames, leaving only frame 5 missing.
    QTest::newRow("hangs after two frames")
        << seq << QStringList{"hang-after 2", "render 10"} << 1 << true << QList<int>{}
        << "失败 · 卡住" << QStringList{"1-5", "3-5"}
        << QStringList{"任务1 缺帧 3：3-5", "任务1 卡住 1 秒无输出，已结束",
                       "任务1 第1次重试：帧 3-5", "任务1 缺帧 1：5",
                       "任务1 卡住 1 秒无输出，已结束"};
    // The first call errors without frames, so the whole range 1-5 is retried, and the retry
    // renders.
    QTest::newRow("flaky: fails once, then renders")
        << seq << QStringList{"fail-once", "render 10"} << 1 << true << QList<int>{} << "完成"
        << QStringList{"1-5", "1-5"}
        << QStringList{"任务1 报错：[ 0:00.10] ERROR: Write1: Node execution error",
                       "任务1 缺帧 5：1-5", "任务1 第1次重试：帧 1-5"};
    // Both calls fail for lack of a licence. licence_wait is set to 0.1 s in scenarios, so the
    // wait between them is short.
    QTest::newRow("no licence") << seq << QStringList{"license"} << 1 << true << QList<int>{}
                                << "失败 · 无许可" << QStringList{"1-5", "1-5"}
                                << QStringList{"任务1 报错：A license for nuke was not found",
                                               "任务1 缺帧 5：1-5", "任务1 第1次重试：帧 1-5",
                                               "任务1 报错：A license for nuke",
                                               "任务1 缺帧 5：1-5"};
    // With errors_fail, an ERROR line fails the task even though every frame is there. Nothing is
    // missing, so nothing is retried.
    QTest::newRow("error line, every frame there")
        << seq << QStringList{"print ERROR: Read1: cannot read plate.exr", "render 10"} << 1 << true
        << QList<int>{} << "失败 · 报错" << QStringList{"1-5"}
        << QStringList{"任务1 报错：ERROR: Read1: cannot read plate.exr"};
    // With errors_fail off, the same line is still noted but no longer decides the verdict.
    QTest::newRow("error line tolerated")
        << seq << QStringList{"print ERROR: Read1: cannot read plate.exr", "render 10"} << 1
        << false << QList<int>{} << "完成" << QStringList{"1-5"}
        << QStringList{"任务1 报错：ERROR: Read1: cannot read plate.exr"};
    QTest::newRow("error line tolerated, frame missing")
        << seq << QStringList{"fail-frame 5", "render 10"} << 0 << false << QList<int>{}
        << "失败 · 缺帧 1" << QStringList{"1-5"} << QStringList{cant_open, "任务1 缺帧 1：5"};
    // A non-zero exit fails the task although every frame is there. Nothing is missing, so there
    // is no retry and no note.
    QTest::newRow("exit 1 with every frame there")
        << seq << QStringList{"render 10", "exit 1"} << 1 << true << QList<int>{} << "失败"
        << QStringList{"1-5"} << QStringList{};
    // A TCL expression in the path cannot be resolved into files, so the verdict rests on the
    // printed frames and is marked as unchecked.
    QTest::newRow("unverifiable path, judged by its output")
        << QStringLiteral("[value root.name].####.exr") << QStringList{"frames rendering 5"} << 1
        << true << QList<int>{} << "完成 · 未核对" << QStringList{"1-5"}
        << QStringList{"任务1 输出未核对：路径含 TCL 表达式"};
    QTest::newRow("TCL environment variable names the variable")
        << QStringLiteral("$env(MORVANE_UNSET_VARIABLE)/x.####.exr")
        << QStringList{"frames rendering 5"} << 1 << true << QList<int>{} << "完成 · 未核对"
        << QStringList{"1-5"}
        << QStringList{"任务1 输出未核对：环境变量未设置：MORVANE_UNSET_VARIABLE"};
    QTest::newRow("views the script does not define")
        << QStringLiteral("out/x.%V.####.exr") << QStringList{"frames rendering 5"} << 1 << true
        << QList<int>{} << "完成 · 未核对" << QStringList{"1-5"}
        << QStringList{"任务1 输出未核对：视图未在脚本中定义"};
    // Without checkable files and with a failing exit, there is no list of missing frames, so the
    // retry covers the whole range.
    QTest::newRow("unverifiable path, failed run retried whole")
        << QStringLiteral("$MORVANE_UNSET_VARIABLE/x.####.exr") << QStringList{"exit 3"} << 1
        << true << QList<int>{} << "失败" << QStringList{"1-5", "1-5"}
        << QStringList{"任务1 输出未核对：环境变量未设置：MORVANE_UNSET_VARIABLE",
                       "任务1 第1次重试：帧 1-5"};
}

void TestBatchVerdicts::scenarios() {
    QFETCH(QString, write_path);
    QFETCH(QStringList, sim);
    QFETCH(int, retries);
    QFETCH(bool, errors_fail);
    QFETCH(QList<int>, old_frames);
    QFETCH(QString, status);
    QFETCH(QStringList, ranges);
    QFETCH(QStringList, notes);

    // Old frames are written before start, so their dates precede the run.
    for (int f : old_frames)
        make_old_file(dir_->filePath(QStringLiteral("out/x.%1.exr").arg(f, 4, 10, QChar(u'0'))));
    // The output line goes first so the simulator writes where the Write knob points. script()
    // also receives it, since sim was changed beforehand.
    sim.prepend(QStringLiteral("output ") + write_path);
    Batch b;
    const int row = b.tasks_add(script(write_path, sim), 1, 5);
    VerdictRules rules;
    rules.retries = retries;
    rules.errors_fail = errors_fail;
    // The simulator makes a movie with ffmpeg after its last frame line, silent meanwhile: on a
    // loaded machine that takes longer than the second that catches the hanging render.
    rules.stall_timeout = is_movie_path(write_path) ? 60 : 1;
    rules.licence_wait = 0.1;
    b.start({row}, rules);
    // Waits for one batch end and for idle together, so no late process or retry is still running
    // when the checks begin.
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 1 && b.idle(), 30000);

    QCOMPARE(status_text(b.tasks.at(row).status), status);
    QCOMPARE(called_ranges(args_file_), ranges);
    // The sizes are compared first so that the loop below can index both lists. On failure the
    // message shows every note joined by "|".
    QVERIFY2(b.notes.size() == notes.size(), qPrintable(b.notes.join(u'|')));
    for (qsizetype i = 0; i < notes.size(); ++i)
        QVERIFY2(b.notes[i].startsWith(notes[i]), qPrintable(b.notes.join(u'|')));
    // The count reaches the total once, however many attempts the frames took.
    QCOMPARE(b.run.done(), 5);
    QCOMPARE(b.run.total(), 5);
    QVERIFY(b.tasks.at(row).frames_counted <= 5);
    QVERIFY(b.run.complete());
    // Only runs that retried show the stage text; N comes from retries, which is 1 in every row
    // with more than one range.
    if (ranges.size() > 1)
        QVERIFY(b.stages.contains(QStringLiteral("重试 1/%1").arg(retries)));
}

void TestBatchVerdicts::stop_cancels_a_waiting_retry() {
    Batch b;
    const int row = b.tasks_add(script(QStringLiteral("out/x.####.exr"), {"license"}), 1, 5);
    VerdictRules rules;
    // A 60 s licence wait: the test only passes if stop cancels the pending retry instead of
    // sitting out the wait.
    rules.licence_wait = 60;
    b.start({row}, rules);
    // This stage text shows the retry is scheduled, so stop arrives while the wait runs.
    QTRY_VERIFY_WITH_TIMEOUT(b.stages.contains(QStringLiteral("重试 1/1")), 10000);
    QElapsedTimer t;
    t.start();
    b.controller.stop();
    QTRY_VERIFY_WITH_TIMEOUT(b.idle(), 5000);
    // Three seconds is far below the 60 s wait, so the retry was cancelled, not waited for.
    QVERIFY(t.elapsed() < 3000);
    QCOMPARE(status_text(b.tasks.at(row).status), QStringLiteral("已取消"));
    // Only the first call reached the simulator; the cancelled retry never started.
    QCOMPARE(called_ranges(args_file_), QStringList{"1-5"});
}

// A frame the render left alone does not pass for fresh because its file is dated ahead.
void TestBatchVerdicts::frame_dated_ahead_is_missing() {
    // Dated one day ahead, so a check that only compared dates against the run's start would take
    // it for fresh.
    make_old_file(dir_->filePath(QStringLiteral("out/x.0002.exr")), 1);
    Batch b;
    const int row = b.tasks_add(script(QStringLiteral("out/x.####.exr"),
                                       {"output out/x.####.exr", "keep-frame 2", "render 10"}),
                                1, 5);
    VerdictRules rules;
    rules.retries = 0;
    b.start({row}, rules);
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 1 && b.idle(), 30000);
    QCOMPARE(status_text(b.tasks.at(row).status), QStringLiteral("失败 · 缺帧 1"));
    // With zero retries, the single missing-frame note is the only note.
    QCOMPARE(b.notes, QStringList{"任务1 缺帧 1：2"});
}

// A task without a licence waits for it once, whatever number of chunks it has: its chunks share
// the wait that runs, and those that start after it do not wait again.
void TestBatchVerdicts::chunks_share_one_licence_wait() {
    Batch b;
    b.settings.log_file = dir_->filePath(QStringLiteral("render.log"));
    // Sixteen frames; the comment below counts them as eight chunks.
    const int row = b.tasks_add(script(QStringLiteral("out/x.####.exr"), {"license"}), 1, 16);
    VerdictRules rules;
    rules.licence_wait = 5;
    QElapsedTimer t;
    t.start();
    b.start({row}, rules, 2);
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 1 && b.idle(), 60000);
    // Eight chunks waited out one after the other would take 20 s on two workers.
    QVERIFY2(t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(status_text(b.tasks.at(row).status), QStringLiteral("失败 · 无许可"));
    const QStringList waits = b.notes.filter(QStringLiteral("无许可："));
    // One licence note per chunk: eight.
    QCOMPARE(waits.size(), 8);
    // Exactly one chunk announces the 5 s wait; the chunks that start after it note that they do
    // not wait again.
    QCOMPARE(waits.filter(QStringLiteral("等待 5 秒后重试")).size(), 1);
    QVERIFY(waits.filter(QStringLiteral("不再等待")).size() >= 5);
    // Each names its chunk.
    QVERIFY(waits.first().startsWith(QStringLiteral("任务1 分块 ")));
    // Sixteen recorded ranges: each of the eight chunks is called twice, before and after the
    // shared wait.
    QCOMPARE(called_ranges(args_file_).size(), 16);
}

// Jobs a stop drops before they start are cancelled, not failed: no exception in the log.
void TestBatchVerdicts::stop_logs_no_exception_for_dropped_jobs() {
    Batch b;
    b.settings.log_file = dir_->filePath(QStringLiteral("render.log"));
    QList<int> rows;
    // Distinct output directories and script names keep the five rows apart; each sleeps long
    // enough to be stopped while running.
    for (int i = 0; i < 5; ++i)
        rows << b.tasks_add(script(QStringLiteral("out%1/x.####.exr").arg(i), {"sleep 20000"},
                                   QStringLiteral("s%1.nk").arg(i)),
                            1, 5);
    b.start(rows, VerdictRules{});
    // Two processes running leaves three jobs waiting, which the stop then drops before they
    // start.
    QTRY_COMPARE_WITH_TIMEOUT(b.processes().size(), 2, 10000);
    b.controller.stop();
    QTRY_VERIFY_WITH_TIMEOUT(b.idle(), 10000);
    QFile log(b.settings.log_file);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // On failure, the message prints the whole log.
    QVERIFY2(!text.contains("EXCEPTION"), text.constData());
    for (int r : rows)
        QCOMPARE(status_text(b.tasks.at(r).status), QStringLiteral("已取消"));
    QVERIFY(!b.stages.contains(QStringLiteral("失败 · 发生异常")));
}

void TestBatchVerdicts::render_only_missing_frames() {
    const QString nk =
        script(QStringLiteral("out/x.####.exr"), {"output out/x.####.exr", "render 10"});
    // With frames 1, 2, 5, 7 and 8 present in the range 1-8, the missing frames are 3, 4 and 6.
    for (int f : {1, 2, 5, 7, 8})
        make_old_file(dir_->filePath(QStringLiteral("out/x.%1.exr").arg(f, 4, 10, QChar(u'0'))));
    Batch b;
    const int row = b.tasks_add(nk, 1, 8);
    QSignalSpy logged(&b.controller, &BatchController::log_line);
    // start_missing returns true only when something is missing. The total and the log line are
    // already set when it returns, before the render ends.
    QVERIFY(b.controller.start_missing(row, b.settings));
    QCOMPARE(b.run.total(), 3);
    QVERIFY(std::any_of(logged.cbegin(), logged.cend(), [](const QList<QVariant>& l) {
        return l[0].toString().startsWith(QStringLiteral("任务1 仅渲染缺帧 3："));
    }));
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 1 && b.idle(), 30000);
    // Missing frames form contiguous ranges: 3-4 and 6.
    QCOMPARE(called_ranges(args_file_), (QStringList{"3-4", "6"}));
    QCOMPARE(status_text(b.tasks.at(row).status), QStringLiteral("完成"));
    QCOMPARE(b.run.done(), 3);

    // Now every frame is there: nothing to render.
    QVERIFY(!b.controller.start_missing(row, b.settings));
    QCOMPARE(b.refusals.last().why, StartRefusal::Why::NothingMissing);
    QCOMPARE(b.refusals.last().check.verdict, OutputVerdict::Complete);
    // A path that cannot be checked says why.
    const int other = b.tasks_add(script(QStringLiteral("[python out()]"), {}, "other.nk"), 1, 8);
    QVERIFY(!b.controller.start_missing(other, b.settings));
    QCOMPARE(b.refusals.last().check.reason, QStringLiteral("路径含 TCL 表达式"));
}

// "仅渲染缺帧" renders a frame whose file is there but cut short along with the missing ones.
void TestBatchVerdicts::render_missing_renders_cut_frames_too() {
    const QString nk =
        script(QStringLiteral("out/x.####.exr"), {"output out/x.####.exr", "render 10"});
    for (int f : {1, 2, 3, 5})
        make_old_file(dir_->filePath(QStringLiteral("out/x.%1.exr").arg(f, 4, 10, QChar(u'0'))));
    QFile cut(dir_->filePath(QStringLiteral("out/x.0002.exr")));
    // Cutting 10 bytes off frame 2 makes it a bad file; frame 4 is missing, so 2 frames are to be
    // rendered.
    QVERIFY(cut.resize(cut.size() - 10));
    Batch b;
    const int row = b.tasks_add(nk, 1, 5);
    QSignalSpy logged(&b.controller, &BatchController::log_line);
    QVERIFY(b.controller.start_missing(row, b.settings));
    QCOMPARE(b.run.total(), 2);
    QStringList lines;
    for (const QList<QVariant>& l : logged)
        lines << l[0].toString();
    QVERIFY2(lines.contains(QStringLiteral("任务1 坏帧 1：2")), qPrintable(lines.join(u'|')));
    QVERIFY2(lines.contains(QStringLiteral("任务1 仅渲染缺帧 2：2,4")),
             qPrintable(lines.join(u'|')));
    QTRY_VERIFY_WITH_TIMEOUT(b.ended == 1 && b.idle(), 30000);
    // Frame 3 is intact, so frames 2 and 4 are rendered as two separate ranges instead of 2-4.
    QCOMPARE(called_ranges(args_file_), (QStringList{"2", "4"}));
    QCOMPARE(status_text(b.tasks.at(row).status), QStringLiteral("完成"));
}

MORVANE_TEST_MAIN(TestBatchVerdicts, QCoreApplication)
#include "test_batch_verdicts.moc"
