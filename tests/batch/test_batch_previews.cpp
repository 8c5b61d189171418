/*
 * Runs batches whose scripts make the simulator write real PNG frames, with ffmpeg replaced by
 * fake_ffmpeg scripts that sleep, fail or start a helper process. Each test gets a fresh folder
 * with an out subfolder from init, adds rows through add_row, and watches preview_finished,
 * batch_finished and log_line. Together they check previews made after a render or on request,
 * their order relative to the batch's end, logged failures that leave the verdict done, and a stop
 * that ends the whole ffmpeg process group.
 */
#include "common/batch_harness.h"
#include "common/fake_ffmpeg.h"
#include "common/process_probe.h"
#include "common/test_env.h"
#include "core/batch/preview_queue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// True when any log_line emission carries exactly this text as its first argument.
bool logged(const QSignalSpy& spy, const QString& line) {
    return std::any_of(spy.cbegin(), spy.cend(),
                       [&](const QList<QVariant>& l) { return l[0].toString() == line; });
}

} // namespace

// Previews through the batch controller, with the simulator rendering real files: made after
// each task that ends done when the setting asks for it, or for chosen rows; the batch waits
// for them; a failure is logged and the verdict stays; the stop ends ffmpeg's group.
class TestBatchPreviews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void after_render_the_batch_waits_for_the_preview();
    void failed_preview_keeps_the_verdict();
    void previews_of_chosen_rows();
    void stop_ends_the_ffmpeg_group();

private:
    // A row whose script renders frames 1..`last` to out/comp.####.png.
    int add_row(Batch& b, const QString& name, int last);

    std::unique_ptr<QTemporaryDir> dir_;
};

// out is created up front because every Write path from add_row points into it.
void TestBatchPreviews::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(dir_->path()).mkpath("out"));
}

// The script sets fps 25 and a Write node to out/<name>.####.png, with simulator directives naming
// the same output; frames 1..last go to tasks_add. A failed write ends the test program through
// qFatal.
int TestBatchPreviews::add_row(Batch& b, const QString& name, int last) {
    const QString nk = dir_->filePath(name + ".nk");
    QFile f(nk);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(nk));
    f.write("Root {\n fps 25\n}\nWrite {\n file \"" +
            dir_->filePath("out/" + name + ".####.png").toUtf8() +
            "\"\n name Write1\n}\n# sim: output out/" + name.toUtf8() +
            ".####.png\n# sim: render\n");
    // Closing flushes the script to disk before the controller reads it.
    f.close();
    return b.tasks_add(nk, 1, last);
}

void TestBatchPreviews::after_render_the_batch_waits_for_the_preview() {
    Batch b;
    // The fake ffmpeg sleeps 0.3 s, so previews are still running when the renders end and the
    // batch has to wait for them.
    b.controller.previews().set_program(fake_ffmpeg(dir_->filePath("ffmpeg"), "sleep 0.3"));
    b.settings.preview_after_render = true;
    add_row(b, "a", 4);
    add_row(b, "b", 2);
    QStringList order;
    connect(&b.controller, &BatchController::preview_finished, this,
            [&](int row, const PreviewResult&) { order << QStringLiteral("preview %1").arg(row); });
    connect(&b.controller, &BatchController::batch_finished, this,
            [&](const BatchSummary& s) { order << QStringLiteral("finish %1").arg(s.done); });
    QSignalSpy lines(&b.controller, &BatchController::log_line);
    b.start({0, 1}, VerdictRules{});
    // The finish text records s.done, so "finish 2" means both rows ended done.
    QTRY_VERIFY_WITH_TIMEOUT(order.contains(QStringLiteral("finish 2")), 30000);
    // Both previews before the end; the "all done" comes last.
    QCOMPARE(order.size(), 3);
    QCOMPARE(order.last(), QStringLiteral("finish 2"));
    QVERIFY(!b.controller.running());
    // Each movie is <name>_preview.mp4 beside the frames, and its path is logged under the task's
    // 1-based number.
    for (const char* name : {"a", "b"}) {
        const QString movie = dir_->filePath(QStringLiteral("out/%1_preview.mp4").arg(name));
        QVERIFY2(QFileInfo::exists(movie), qPrintable(movie));
        QVERIFY(logged(lines, QStringLiteral("任务%1 预览视频：%2")
                                  .arg(name == QLatin1String("a") ? 1 : 2)
                                  .arg(movie)));
    }
    // The preview stage is shown both plain and with its percentage.
    QVERIFY(b.stages.contains(QStringLiteral("生成预览")));
    QVERIFY(b.stages.contains(QStringLiteral("生成预览 · 50%")));
    QVERIFY(b.stages.contains(QStringLiteral("生成预览 · 100%")));
    // The rows show their verdicts again.
    QCOMPARE(b.tasks.at(0).status, TaskStatus::done());
    QCOMPARE(b.tasks.at(1).status, TaskStatus::done());
}

void TestBatchPreviews::failed_preview_keeps_the_verdict() {
    Batch b;
    // The fake prints an ffmpeg-style error and exits 1; the log carries that line after the
    // task's failure prefix.
    b.controller.previews().set_program(fake_ffmpeg(
        dir_->filePath("ffmpeg"), "echo '[image2] Could find no file with path x'; exit 1"));
    b.settings.preview_after_render = true;
    add_row(b, "a", 3);
    QSignalSpy lines(&b.controller, &BatchController::log_line);
    QSignalSpy finished(&b.controller, &BatchController::batch_finished);
    b.start({0}, VerdictRules{});
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(logged(lines, QStringLiteral("任务1 预览视频生成失败：[image2] Could find no file with "
                                         "path x")));
    // A failed preview leaves the render done and counted as done, and no movie file is left
    // behind.
    QCOMPARE(b.tasks.at(0).status, TaskStatus::done());
    const auto summary = finished[0][0].value<BatchSummary>();
    QCOMPARE(summary.done, 1);
    QCOMPARE(summary.failed, 0);
    QVERIFY(!QFileInfo::exists(dir_->filePath("out/a_preview.mp4")));
}

void TestBatchPreviews::previews_of_chosen_rows() {
    Batch b;
    b.controller.previews().set_program(fake_ffmpeg(dir_->filePath("ffmpeg")));
    add_row(b, "a", 2);
    add_row(b, "b", 2);
    QSignalSpy finished(&b.controller, &BatchController::batch_finished);
    // Only row 0 is rendered; row 1 stays unrendered.
    b.start({0}, VerdictRules{});
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(!QFileInfo::exists(dir_->filePath("out/a_preview.mp4"))); // the setting is off

    QSignalSpy made(&b.controller, &BatchController::preview_finished);
    QSignalSpy lines(&b.controller, &BatchController::log_line);
    // The row that never rendered has none; the done one gets one, then another beside it.
    QVERIFY(b.controller.make_previews({0, 1}, b.settings));
    QVERIFY(logged(lines, QStringLiteral("任务2 未生成预览视频：只有已完成的任务可以生成")));
    // The preview of row 0 is already under way when make_previews returns.
    QVERIFY(b.controller.previewing(0));
    QTRY_COMPARE_WITH_TIMEOUT(made.size(), 1, 30000);
    // A second preview of the same row does not overwrite the first: it takes the name with (1)
    // appended.
    QVERIFY(b.controller.make_previews({0}, b.settings));
    QTRY_COMPARE_WITH_TIMEOUT(made.size(), 2, 30000);
    QCOMPARE(made[0][1].value<PreviewResult>().path, dir_->filePath("out/a_preview.mp4"));
    QCOMPARE(made[1][1].value<PreviewResult>().path, dir_->filePath("out/a_preview(1).mp4"));
    QCOMPARE(b.tasks.at(0).status, TaskStatus::done());
    // A request whose only row is not done returns false.
    QVERIFY(!b.controller.make_previews({1}, b.settings));
}

void TestBatchPreviews::stop_ends_the_ffmpeg_group() {
#if defined(_WIN32)
    QSKIP("process groups are looked at through /proc");
#else
    Batch b;
    const QString pid_file = dir_->filePath("helper.pid");
    // ffmpeg starts a helper of its own and then works for a long time.
    b.controller.previews().set_program(fake_ffmpeg(
        dir_->filePath("ffmpeg"),
        QStringLiteral("sleep 300 &\necho $! > '%1'\necho frame=1\nsleep 300").arg(pid_file)));
    b.settings.preview_after_render = true;
    add_row(b, "a", 2);
    QSignalSpy finished(&b.controller, &BatchController::batch_finished);
    QSignalSpy made(&b.controller, &BatchController::preview_finished);
    QSignalSpy lines(&b.controller, &BatchController::log_line);
    b.start({0}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(read_pid_file(pid_file) > 0, 30000);
    const qint64 helper = read_pid_file(pid_file);
    // Ends the helper on any exit from the test, even after a failed check.
    auto leftover = qScopeGuard([helper] { end_leftover(helper); });
    // The row's stage turns to Preview once its render is done and the preview is running.
    QTRY_COMPARE_WITH_TIMEOUT(b.tasks.at(0).status.stage.stage, Stage::Preview, 10000);
    QVERIFY(b.controller.running()); // the batch waits for its preview
    QVERIFY(finished.isEmpty());

    b.controller.stop();
    // preview_finished with End::Stopped is emitted before stop() returns.
    QCOMPARE(made.size(), 1);
    QCOMPARE(made[0][1].value<PreviewResult>().end, PreviewResult::End::Stopped);
    // A negative live_pgid is taken as the helper being gone, so the stop reached the whole group
    // and not only ffmpeg.
    QTRY_VERIFY_WITH_TIMEOUT(live_pgid(helper) < 0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QVERIFY(logged(lines, QStringLiteral("任务1 预览视频已停止")));
    // The stop does not turn the done task into a cancelled one.
    QCOMPARE(b.tasks.at(0).status, TaskStatus::done());
    // No movie, hidden or not, is left in out.
    QCOMPARE(QDir(dir_->filePath("out")).entryList({"*.mp4"}, QDir::Files | QDir::Hidden),
             QStringList());
#endif
}

MORVANE_TEST_MAIN(TestBatchPreviews, QCoreApplication)

#include "test_batch_previews.moc"
