#include "common/batch_harness.h"
#include "common/test_env.h"
#include "core/batch/batch_estimate.h"
#include "core/batch/estimator.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

using Reports = QList<QPair<double, long long>>; // when, frames counted by then
using Seconds = QList<double>;

Q_DECLARE_METATYPE(Reports)

// Time left of the running tasks and of the batch, on a clock the test turns.
class TestEstimator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void task_left_data();
    void task_left();
    void retry_takes_its_share();
    void batch_left_data();
    void batch_left();
    void batch_pace_for_waiting_tasks();
    void batch_left_texts();
    void follows_a_batch();
};

namespace {
constexpr double NONE = -1.0;
}

void TestEstimator::task_left_data() {
    QTest::addColumn<long long>("frames");
    QTest::addColumn<double>("prior");
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<double>("now");
    QTest::addColumn<double>("left");
    QTest::newRow("nothing known") << 10LL << NONE << Reports{} << 30.0 << NONE;
    QTest::newRow("prior before the first frame") << 10LL << 100.0 << Reports{} << 30.0 << 70.0;
    QTest::newRow("past the prior") << 10LL << 100.0 << Reports{} << 120.0 << NONE;
    QTest::newRow("one report, no pace yet") << 10LL << NONE << Reports{{5, 1}} << 8.0 << NONE;
    QTest::newRow("one report, prior") << 10LL << 100.0 << Reports{{5, 1}} << 8.0 << 92.0;
    // The load before the first frame is not part of the pace: 2 frames in 4 seconds.
    QTest::newRow("pace since the first frame")
        << 10LL << NONE << Reports{{10, 1}, {12, 2}, {14, 3}} << 14.0 << 14.0;
    QTest::newRow("pace wins over the prior")
        << 10LL << 1000.0 << Reports{{10, 1}, {12, 2}, {14, 3}} << 14.0 << 14.0;
    // A silence (a licence wait, a slow frame) slows the pace while it lasts.
    QTest::newRow("silence slows the pace")
        << 10LL << NONE << Reports{{10, 1}, {12, 2}, {14, 3}} << 24.0 << 49.0;
    QTest::newRow("several frames in the first report")
        << 10LL << NONE << Reports{{10, 4}, {20, 6}} << 20.0 << 20.0;
    QTest::newRow("all counted") << 3LL << NONE << Reports{{10, 1}, {12, 2}, {14, 3}} << 14.0
                                 << 0.0;
}

void TestEstimator::task_left() {
    QFETCH(long long, frames);
    QFETCH(double, prior);
    QFETCH(Reports, reports);
    QFETCH(double, now);
    QFETCH(double, left);
    Estimator e;
    e.add_waiting(7, frames, prior >= 0 ? std::optional(prior) : std::nullopt);
    QVERIFY(!e.task_left(7, 0.0));
    e.start(7, frames, 0.0);
    for (const auto& [when, counted] : reports)
        e.frames(7, counted, when);
    const auto got = e.task_left(7, now);
    if (left < 0) {
        QVERIFY2(!got, qPrintable(QString::number(got.value_or(0))));
    } else {
        QVERIFY(got);
        QCOMPARE(*got, left);
    }
    QCOMPARE(e.elapsed(7, now), std::optional(now));
    e.finish(7, now);
    QVERIFY(!e.task_left(7, now));
    QVERIFY(!e.elapsed(7, now));
}

// A retry renders some of the frames again: its own pace, else the pace of the attempt
// before, else its share of the prior; the task's clock goes on from its first start.
void TestEstimator::retry_takes_its_share() {
    Estimator e;
    e.add_waiting(1, 10, 100.0);
    e.start(1, 10, 0.0); // an attempt that broke before its first frame
    e.start(1, 4, 50.0);
    QCOMPARE(e.task_left(1, 60.0), std::optional(30.0));
    e.frames(1, 1, 62.0);
    e.frames(1, 2, 64.0);
    QCOMPARE(e.task_left(1, 64.0), std::optional(4.0));
    QCOMPARE(e.elapsed(1, 64.0), std::optional(64.0));

    e.add_waiting(2, 10, 100.0);
    e.start(2, 10, 0.0);
    for (int i = 1; i <= 5; ++i)
        e.frames(2, i, double(i)); // one frame a second
    e.start(2, 4, 5.0);
    QCOMPARE(e.task_left(2, 6.0), std::optional(3.0));
}

void TestEstimator::batch_left_data() {
    QTest::addColumn<int>("workers");
    QTest::addColumn<Seconds>("running"); // time left of each running task
    QTest::addColumn<Seconds>("waiting"); // prior of each waiting task, in queue order
    QTest::addColumn<double>("left");
    QTest::newRow("one worker") << 1 << Seconds{10} << Seconds{20, 5} << 35.0;
    QTest::newRow("two workers") << 2 << Seconds{10, 30} << Seconds{20, 5} << 35.0;
    QTest::newRow("more workers than tasks") << 8 << Seconds{10} << Seconds{20, 5} << 20.0;
    QTest::newRow("farm") << 0 << Seconds{10} << Seconds{20, 5} << 20.0;
    QTest::newRow("nothing running") << 4 << Seconds{} << Seconds{20, 20, 20, 20, 20} << 40.0;
    // Chunks of one task hold more workers than the count.
    QTest::newRow("running beyond the count") << 1 << Seconds{10, 12} << Seconds{5} << 15.0;
    QTest::newRow("a running task without estimate") << 2 << Seconds{10, NONE} << Seconds{} << NONE;
    QTest::newRow("nothing left") << 2 << Seconds{} << Seconds{} << NONE;
}

void TestEstimator::batch_left() {
    QFETCH(int, workers);
    QFETCH(Seconds, running);
    QFETCH(Seconds, waiting);
    QFETCH(double, left);
    Estimator e;
    e.set_workers(workers);
    TaskId id = 0;
    for (double s : running) {
        e.add_waiting(++id, 10, s >= 0 ? std::optional(s) : std::nullopt);
        e.start(id, 10, 0.0);
    }
    for (double s : waiting)
        e.add_waiting(++id, 10, s);
    // An ended task takes no worker.
    e.add_waiting(++id, 10, 1000.0);
    e.start(id, 10, 0.0);
    e.finish(id, 0.0);
    const auto got = e.batch_left(0.0);
    if (left < 0) {
        QVERIFY(!got);
    } else {
        QVERIFY(got);
        QCOMPARE(*got, left);
    }
}

// A waiting task without a prior takes the pace of the batch so far.
void TestEstimator::batch_pace_for_waiting_tasks() {
    Estimator e;
    e.set_workers(1);
    e.add_waiting(1, 10, std::nullopt);
    e.add_waiting(2, 20, std::nullopt);
    e.start(1, 10, 0.0);
    QVERIFY(!e.batch_left(1.0));
    e.frames(1, 1, 2.0);
    e.frames(1, 5, 6.0); // one frame a second
    QCOMPARE(e.batch_left(6.0), std::optional(5.0 + 20.0));
    // Ended: 10 frames in 20 seconds, the load included.
    for (int i = 6; i <= 10; ++i)
        e.frames(1, i, 6.0 + (i - 5) * 2.8);
    e.finish(1, 20.0);
    QCOMPARE(e.batch_left(20.0), std::optional(40.0));
    e.remove(2);
    QVERIFY(!e.batch_left(20.0));
}

void TestEstimator::batch_left_texts() {
    const QDateTime now(QDate(2026, 12, 16), QTime(5, 38, 0));
    QCOMPARE(batch_left_text(250.0, now), QStringLiteral("剩余 4:10 · 约 05:42 完成"));
    QCOMPARE(batch_left_text(20.0 * 3600, now),
             QStringLiteral("剩余 20:00:00 · 约 12-17 01:38 完成"));
    QCOMPARE(batch_left_text(std::nullopt, now), QString());
}

// The estimate follows a real batch: the running row's time, the waiting row's prior, and
// nothing once the batch has ended.
void TestEstimator::follows_a_batch() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    test::Batch b;
    b.settings.threads = 1;
    const QString nk = dir.filePath(QStringLiteral("a.nk"));
    test::sim_script(nk, {QStringLiteral("frames nuke 100")});
    b.tasks_add(nk, 1, 30);
    b.tasks_add(test::sim_script(dir.filePath(QStringLiteral("b.nk")), {"frames nuke 10"}), 1, 5);
    BatchEstimate estimate(b.controller, b.tasks);
    estimate.set_workers(estimate_workers(b.settings));
    estimate.set_prior([](const Task& t) {
        return t.nk.endsWith(QStringLiteral("b.nk")) ? std::optional(600.0) : std::nullopt;
    });
    b.start({0, 1}, VerdictRules{});
    QTRY_VERIFY_WITH_TIMEOUT(b.tasks.at(0).frames_counted >= 4, 10000);
    const auto elapsed = estimate.elapsed(0);
    QVERIFY(elapsed && *elapsed > 0);
    const auto left = estimate.task_left(0);
    QVERIFY(left && *left > 0 && *left < 60);
    QVERIFY(!estimate.elapsed(1));
    const auto batch = estimate.batch_left();
    QVERIFY(batch && *batch >= 600.0 + *left - 1 && *batch < 700);
    QVERIFY(estimate.finish_at() > QDateTime::currentDateTime().addSecs(590));
    QTRY_VERIFY_WITH_TIMEOUT(b.idle(), 20000);
    QVERIFY(!estimate.elapsed(0));
    QVERIFY(!estimate.batch_left());
}

MORVANE_TEST_MAIN(TestEstimator, QCoreApplication)
#include "test_estimator.moc"
