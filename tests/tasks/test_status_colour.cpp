/*
 * A single table-driven case maps each TaskStatus to the hex background that status_colour returns
 * for its row. Running statuses are built through a local lambda from a StageReport, so each stage
 * is checked on its own. The ended states follow: done with and without checked outputs, the
 * failure kinds, and the refusals before a run.
 */
#include "common/test_env.h"
#include "gui/tasks/status_colour.h"

#include <QCoreApplication>
#include <QTest>

using namespace morvane;

// The background each status gives its row in the task table.
class TestStatusColour : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colours_data();
    void colours();
};

void TestStatusColour::colours_data() {
    QTest::addColumn<TaskStatus>("status");
    QTest::addColumn<QString>("colour");
    using R = TaskStatus::Reason;
    const auto running = [](const StageReport& r) { return TaskStatus::running(r); };
    QTest::newRow("waiting") << TaskStatus::waiting() << "#C0C0C0";
    QTest::newRow("queued") << running(StageReport::at(Stage::Queued)) << "#E0E7FF";
    // A default-constructed StageReport stands for the preparing stage and gets its own grey.
    QTest::newRow("preparing") << running({}) << "#E5E7EB";
    QTest::newRow("launching") << running(StageReport::at(Stage::Launching, 0)) << "#CBD5E1";
    QTest::newRow("loading") << running(StageReport::at(Stage::Loading)) << "#BFDBFE";
    // The number passed with a stage does not affect the colour. Launching with 0 and plugins with
    // 8 each expect the colour of their stage.
    QTest::newRow("plugins") << running(StageReport::at(Stage::Plugins, 8)) << "#DDD6FE";
    QTest::newRow("preparing the render")
        << running(StageReport::at(Stage::PreparingRender)) << "#FDE68A";
    QTest::newRow("rendering") << running(StageReport::rendering(3, 10)) << "#FFF176";
    QTest::newRow("retry") << running(StageReport::retry(1, 3)) << "#FFCC80";
    // A running status whose report carries a stage failure already takes the failed red before
    // the row has ended.
    QTest::newRow("failure stage")
        << running(StageReport::failed(StageFailure::Launch)) << "#EF9A9A";
    QTest::newRow("done") << TaskStatus::done() << "#AED581";
    QTest::newRow("done, outputs not checked") << TaskStatus::done(false) << "#AED581";
    QTest::newRow("failed") << TaskStatus::failed() << "#EF9A9A";
    // Missing frames and bad frames share the red of a plain failure, whatever count they carry.
    QTest::newRow("missing frames") << TaskStatus::missing_frames(12) << "#EF9A9A";
    QTest::newRow("bad frames") << TaskStatus::bad_frames(1) << "#EF9A9A";
    QTest::newRow("cancelled") << TaskStatus::cancelled() << "#FFCDD2";
    // A row refused at the start shows the light red of a cancelled one.
    QTest::newRow("no script") << TaskStatus::failed(R::ScriptMissing) << "#FFCDD2";
    QTest::newRow("range too long") << TaskStatus::failed(R::BadRange) << "#FFCDD2";
    QTest::newRow("overlapping outputs") << TaskStatus::output_overlap(2) << "#FFCDD2";
}

void TestStatusColour::colours() {
    QFETCH(TaskStatus, status);
    QFETCH(QString, colour);
    QCOMPARE(status_colour(status), colour);
}

MORVANE_TEST_MAIN(TestStatusColour, QCoreApplication)
#include "test_status_colour.moc"
