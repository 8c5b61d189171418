/*
 * Checks the pure chart helpers against hand-made history rows: assign_lanes on bare intervals,
 * build_timeline on tasks and attempts, and frame_times with spans_text on frame reports. Every
 * time is built by at_s as a number of seconds after one fixed UTC instant, so each expected time
 * reads as a plain offset. The frame table packs each report into four numbers, using sentinels
 * for an absent, infinite or not-a-number time. The frame_times slot decodes those rows into
 * HistoryFrame and HistoryAttempt values, then compares the frame numbers, seconds and slow
 * frames, the missing spans as text, and the median.
 */
#include "common/test_env.h"
#include "core/history/history_charts.h"

#include <QCoreApplication>
#include <QTest>
#include <limits>

using namespace morvane;

using Intervals = QList<std::pair<qint64, qint64>>;
// {number, attempt, reported ms, took ms; -1 none, -2 infinite, -3 not a number}
using FrameRows = QList<QList<qint64>>;
using AttemptRows = QList<QList<qint64>>; // {id, first, last, started ms}

// What the history pictures are drawn from: lanes of a batch's timeline and a task's frame
// times, as pure functions of the recorded rows.
class TestHistoryCharts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives intervals in input order and the lane expected for each one, in that same
    // order.
    void lanes_are_assigned_greedily_data();
    void lanes_are_assigned_greedily();
    void timeline_has_a_bar_per_attempt_on_worker_lanes();
    void timeline_lanes_follow_slurm_nodes();
    void frame_times_data();
    void frame_times();
};

namespace {

// Converts an offset in seconds to a time after the fixed start; the cast to qint64 truncates it
// to whole milliseconds.
QDateTime at_s(double seconds) {
    return QDateTime(QDate(2026, 12, 15), QTime(22, 0), Qt::UTC).addMSecs(qint64(seconds * 1000));
}

// All tasks belong to batch 1 and cover frames 1-10, and the script path comes from the number, so
// number 2 gives /shots/s2.nk; only the id, verdict and times differ between tests.
HistoryTask task(qint64 id, int number, const QString& verdict, double start, double end) {
    HistoryTask t;
    t.id = id;
    t.batch_id = 1;
    t.number = number;
    t.script = QStringLiteral("/shots/s%1.nk").arg(number);
    t.first = 1;
    t.last = 10;
    t.verdict = verdict;
    t.started = at_s(start);
    t.ended = at_s(end);
    return t;
}

// A negative end leaves ended unset, which stands for an attempt still open when the program
// stopped; an empty node leaves the attempt without a node.
HistoryAttempt attempt(qint64 id, qint64 task_id, int retry, double start, double end,
                       const QString& node = QString()) {
    HistoryAttempt a;
    a.id = id;
    a.task_id = task_id;
    a.retry = retry;
    a.first = 1;
    a.last = 10;
    a.started = at_s(start);
    if (end >= 0)
        a.ended = at_s(end);
    a.slurm_node = node;
    return a;
}

} // namespace

void TestHistoryCharts::lanes_are_assigned_greedily_data() {
    QTest::addColumn<Intervals>("intervals");
    QTest::addColumn<QList<int>>("lanes");
    QTest::newRow("none") << Intervals{} << QList<int>{};
    QTest::newRow("one") << Intervals{{0, 10}} << QList<int>{0};
    // An interval that ends at 10 frees its lane for one starting at 10, so touching intervals do
    // not count as an overlap.
    QTest::newRow("back to back share a lane") << Intervals{{0, 10}, {10, 20}} << QList<int>{0, 0};
    QTest::newRow("an overlap opens a lane") << Intervals{{0, 10}, {5, 15}} << QList<int>{0, 1};
    QTest::newRow("three at once") << Intervals{{0, 10}, {1, 10}, {2, 10}} << QList<int>{0, 1, 2};
    // Traced: {0,10} takes lane 0 and {0,20} lane 1; at 12 lane 0 has been free since 10, so it is
    // reused; at 21 lane 0 is busy until 30 while lane 1 freed at 20, so lane 1 is taken.
    QTest::newRow("the first free lane is taken again")
        << Intervals{{0, 10}, {0, 20}, {12, 30}, {21, 25}} << QList<int>{0, 1, 0, 1};
    // Placement follows time, not input order, and the result is still returned in input order;
    // the expected lanes place {0,10} before {0,20} although they share a start, so {12,30} can
    // reuse lane 0.
    QTest::newRow("input order does not matter")
        << Intervals{{12, 30}, {0, 20}, {0, 10}} << QList<int>{0, 1, 0};
    QTest::newRow("instants share a lane") << Intervals{{5, 5}, {5, 5}} << QList<int>{0, 0};
    // {10,3} is treated as the instant {10,10}, so {10,12}, which starts at 10, still fits on lane
    // 0.
    QTest::newRow("an end before its start counts as an instant")
        << Intervals{{10, 3}, {10, 12}} << QList<int>{0, 0};
}

void TestHistoryCharts::lanes_are_assigned_greedily() {
    QFETCH(Intervals, intervals);
    QFETCH(QList<int>, lanes);
    QCOMPARE(assign_lanes(intervals), lanes);
}

void TestHistoryCharts::timeline_has_a_bar_per_attempt_on_worker_lanes() {
    // Task 1 failed once and was retried; task 2 ran beside it; task 3 has no attempt recorded
    // and one attempt of task 2 has no end (the program ended first).
    const QList<HistoryTask> tasks = {task(1, 1, QStringLiteral("done"), 0, 20),
                                      task(2, 2, QStringLiteral("failed"), 0, 25),
                                      task(3, 3, QStringLiteral("cancelled"), 21, 30)};
    const QList<HistoryAttempt> attempts = {attempt(10, 1, 0, 0, 10), attempt(11, 2, 0, 0, -1),
                                            attempt(12, 1, 1, 10, 20)};
    // Three attempts plus task 3, which has no attempt, give four bars. No attempt names a node,
    // so both lanes are unnamed, and the span runs from the earliest start at 0 to task 3's end at
    // 30.
    const Timeline t = build_timeline(tasks, attempts);
    QCOMPARE(t.bars.size(), 4);
    QCOMPARE(t.lanes, QStringList({QString(), QString()}));
    QCOMPARE(t.start, at_s(0));
    QCOMPARE(t.end, at_s(30));
    // Attempts first in their order, then the tasks without one.
    QCOMPARE(t.bars[0].task_id, 1);
    // Task 1 has a later attempt (retry 1), so its first attempt is marked retried, while the
    // retry itself is not.
    QVERIFY(t.bars[0].retried);
    QCOMPARE(t.bars[1].task_id, 2);
    QCOMPARE(t.bars[1].end, at_s(25)); // no end: its task's
    // A bar with no attempt end takes both its end and its verdict from its task.
    QCOMPARE(t.bars[1].verdict, QStringLiteral("failed"));
    QCOMPARE(t.bars[2].task_id, 1);
    QVERIFY(!t.bars[2].retried);
    QCOMPARE(t.bars[2].retry, 1);
    QCOMPARE(t.bars[2].verdict, QStringLiteral("done"));
    QCOMPARE(t.bars[3].task_id, 3);
    QCOMPARE(t.bars[3].start, at_s(21));
    // The retry follows its first attempt on lane 0; task 2 holds lane 1 until 25, so task 3
    // (from 21) goes back to lane 0 once the retry ended at 20.
    QCOMPARE(t.bars[0].lane, 0);
    QCOMPARE(t.bars[1].lane, 1);
    QCOMPARE(t.bars[2].lane, 0);
    QCOMPARE(t.bars[3].lane, 0);
}

void TestHistoryCharts::timeline_lanes_follow_slurm_nodes() {
    const QList<HistoryTask> tasks = {task(1, 1, QStringLiteral("done"), 0, 30)};
    // Three chunks: two at once on node-a, one on node-b, one whose node was never learnt.
    QList<HistoryAttempt> attempts = {
        attempt(1, 1, 0, 0, 10, QStringLiteral("node-b")),
        attempt(2, 1, 0, 0, 10, QStringLiteral("node-a")),
        attempt(3, 1, 0, 5, 15, QStringLiteral("node-a")),
        attempt(4, 1, 0, 20, 30),
    };
    // Giving the attempts distinct frame ranges 1-10, 11-20, 21-30 and 31-40 makes them separate
    // chunks rather than repeats of one range, and the retried check below depends on that.
    for (int i = 0; i < attempts.size(); ++i) {
        attempts[i].first = 1 + 10 * i;
        attempts[i].last = 10 + 10 * i;
    }
    const Timeline t = build_timeline(tasks, attempts);
    // The unnamed lane comes first. Node-a gets two lanes because its two attempts overlap between
    // 5 and 10. The names come in sorted order, although node-b appears first in the input.
    QCOMPARE(t.lanes, QStringList({QString(), QStringLiteral("node-a"), QStringLiteral("node-a"),
                                   QStringLiteral("node-b")}));
    // Traced: the node-b attempt goes to lane 3; the two overlapping node-a attempts go to lanes 1
    // and 2; the attempt without a node goes to lane 0.
    QCOMPARE(t.bars[0].lane, 3);
    QCOMPARE(t.bars[1].lane, 1);
    QCOMPARE(t.bars[2].lane, 2);
    QCOMPARE(t.bars[3].lane, 0);
    // Chunks of one task are not retries of each other.
    for (const TimelineBar& b : t.bars)
        QVERIFY(!b.retried);
}

void TestHistoryCharts::frame_times_data() {
    QTest::addColumn<FrameRows>("reports");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QList<double>>("seconds"); // -1: not measured
    QTest::addColumn<QList<int>>("slow");
    QTest::addColumn<QString>("missing");
    // A median of 0.0 below means that no frame in the row was measured.
    QTest::addColumn<double>("median");
    QTest::addColumn<AttemptRows>("attempts");

    QTest::newRow("a single frame")
        << FrameRows{{5, 1, 0, -1}} << 5 << 5 << QList<int>{5} << QList<double>{-1} << QList<int>{}
        << QString() << 0.0 << AttemptRows{};
    // Each gap between consecutive reports times the later frame: 2, 2 and 6 seconds. Their median
    // is 2, and only 6 exceeds twice that, so frame 4 alone is slow.
    QTest::newRow("seconds between reports, a slow frame")
        << FrameRows{{1, 1, 0, -1}, {2, 1, 2000, -1}, {3, 1, 4000, -1}, {4, 1, 10000, -1}} << 1 << 4
        << QList<int>{1, 2, 3, 4} << QList<double>{-1, 2, 2, 6} << QList<int>{4} << QString() << 2.0
        << AttemptRows{};
    // A recorded time of its own replaces the gap between reports, so the times are 5, 5 and 20
    // seconds rather than 1 and 1; the median is 5 and 20 is more than 10.
    QTest::newRow("Nuke's own time wins")
        << FrameRows{{1, 1, 0, 5000}, {2, 1, 1000, 5000}, {3, 1, 2000, 20000}} << 1 << 3
        << QList<int>{1, 2, 3} << QList<double>{5, 5, 20} << QList<int>{3} << QString() << 5.0
        << AttemptRows{};
    // The times 2, 2 and 4 give a median of 2, and 4 equals twice the median without exceeding it,
    // so the slow test is a strict comparison.
    QTest::newRow("exactly twice the median is not slow")
        << FrameRows{{1, 1, 0, 2000}, {2, 1, 0, 2000}, {3, 1, 0, 4000}} << 1 << 3
        << QList<int>{1, 2, 3} << QList<double>{2, 2, 4} << QList<int>{} << QString() << 2.0
        << AttemptRows{};
    // Only frames 2, 3 and 7 of the range 1-10 were reported, so spans_text joins the rest into
    // single frames and dash ranges separated by commas.
    QTest::newRow("missing frames at the ends and between")
        << FrameRows{{2, 1, 0, -1}, {3, 1, 1000, -1}, {7, 1, 2000, -1}} << 1 << 10
        << QList<int>{2, 3, 7} << QList<double>{-1, 1, 1} << QList<int>{} << "1,4-6,8-10" << 1.0
        << AttemptRows{};
    QTest::newRow("nothing reported: the whole range is missing")
        << FrameRows{} << 1001 << 1100 << QList<int>{} << QList<double>{} << QList<int>{}
        << "1001-1100" << 0.0 << AttemptRows{};
    // The retry's first report holds its loading time: not measured; the frame keeps the
    // retry's report.
    QTest::newRow("a retry's reports are measured apart")
        << FrameRows{{1, 1, 0, -1}, {2, 1, 3000, -1}, {2, 2, 100000, -1}, {3, 2, 101000, -1}} << 1
        << 3 << QList<int>{1, 2, 3} << QList<double>{-1, -1, 1} << QList<int>{} << QString() << 1.0
        << AttemptRows{};
    // After sorting by report time, frame 2 takes 1 s and frame 3 takes 2 s. With an even count of
    // measured frames, the median 1.5 is the average of the middle two.
    QTest::newRow("reports out of order are measured in time order")
        << FrameRows{{3, 1, 3000, -1}, {1, 1, 0, -1}, {2, 1, 1000, -1}} << 1 << 3
        << QList<int>{1, 2, 3} << QList<double>{-1, 1, 2} << QList<int>{} << QString() << 1.5
        << AttemptRows{};
    // Frame 0 lies outside the range 1-2 and is not listed, but its report at 0 still times frame
    // 1 at 1 s, and frame 3's report is dropped.
    QTest::newRow("reports outside the range are left out")
        << FrameRows{{0, 1, 0, -1}, {1, 1, 1000, -1}, {2, 1, 2000, -1}, {3, 1, 3000, -1}} << 1 << 2
        << QList<int>{1, 2} << QList<double>{1, 1} << QList<int>{} << QString() << 1.0
        << AttemptRows{};
    // The missing frames of a million-frame range come back as two spans around the one reported
    // frame.
    QTest::newRow("a long range stays bounded by its reports")
        << FrameRows{{500000, 1, 0, -1}} << 1 << 1000000 << QList<int>{500000} << QList<double>{-1}
        << QList<int>{} << "1-499999,500001-1000000" << 0.0 << AttemptRows{};
    // Row value -999 leaves the frame number unset. That report is not listed, yet the next
    // report, 4 s later, is measured from it.
    QTest::newRow("a report without a frame number still measures the next")
        << FrameRows{{-999, 1, 0, -1}, {1, 1, 4000, -1}} << 1 << 1 << QList<int>{1}
        << QList<double>{4} << QList<int>{} << QString() << 4.0 << AttemptRows{};
    // An infinite or NaN recorded time is ignored, and the gap of 2 s between reports is used
    // instead.
    QTest::newRow("a time that is not a number is not believed")
        << FrameRows{{1, 1, 0, -1}, {2, 1, 2000, -2}, {3, 1, 4000, -3}} << 1 << 3
        << QList<int>{1, 2, 3} << QList<double>{-1, 2, 2} << QList<int>{} << QString() << 2.0
        << AttemptRows{};
    // Reports recorded without their attempt are given the one that holds them.
    QTest::newRow("a retry's reports without their attempt")
        << FrameRows{{9, 0, 1000, -1}, {10, 0, 2000, -1}, {11, 0, 12000, -1}, {12, 0, 13000, -1}}
        << 9 << 12 << QList<int>{9, 10, 11, 12} << QList<double>{-1, 1, -1, 1} << QList<int>{}
        << QString() << 1.0 << AttemptRows{{1, 1, 20, 0}, {2, 11, 20, 10000}};
    // Attempt 0 is resolved by frame range: attempt 1 holds frames 1-2 (reported at 1.0 s and 2.0
    // s) and attempt 2 holds frames 3-4 (at 1.5 s and 3.5 s). So frame 2 takes 1 s and frame 4
    // takes 2 s, although their reports interleave.
    QTest::newRow("chunks side by side without their attempt")
        << FrameRows{{1, 0, 1000, -1}, {3, 0, 1500, -1}, {2, 0, 2000, -1}, {4, 0, 3500, -1}} << 1
        << 4 << QList<int>{1, 2, 3, 4} << QList<double>{-1, 1, -1, 2} << QList<int>{} << QString()
        << 1.5 << AttemptRows{{1, 1, 2, 0}, {2, 3, 4, 0}};
}

void TestHistoryCharts::frame_times() {
    QFETCH(FrameRows, reports);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<int>, numbers);
    QFETCH(QList<double>, seconds);
    QFETCH(QList<int>, slow);
    QFETCH(QString, missing);
    QFETCH(double, median);
    QFETCH(AttemptRows, attempts);

    // Each attempt row becomes an attempt with its id, its frame range and a start given in
    // milliseconds.
    QList<HistoryAttempt> tried;
    for (const QList<qint64>& r : attempts) {
        HistoryAttempt a;
        a.id = r[0];
        a.first = int(r[1]);
        a.last = int(r[2]);
        a.started = at_s(r[3] / 1000.0);
        tried.append(a);
    }
    QList<HistoryFrame> frames;
    for (const QList<qint64>& r : reports) {
        HistoryFrame f;
        f.task_id = 1;
        // -999 is this table's mark for a report without a frame number, so number stays unset.
        if (r[0] != -999)
            f.number = int(r[0]);
        f.attempt_id = r[1];
        f.reported = at_s(r[2] / 1000.0);
        // -1 leaves took unset; -2 and -3 become infinity and NaN, to check that such times are
        // not believed.
        if (r[3] >= 0)
            f.took = r[3] / 1000.0;
        else if (r[3] == -2)
            f.took = std::numeric_limits<double>::infinity();
        else if (r[3] == -3)
            f.took = std::numeric_limits<double>::quiet_NaN();
        frames.append(f);
    }
    const FrameTimes t = morvane::frame_times(frames, first, last, tried);
    QList<int> got_numbers;
    QList<double> got_seconds;
    QList<int> got_slow;
    for (const FrameTime& f : t.frames) {
        got_numbers.append(f.number);
        // An unmeasured frame reads as -1, so the expected lists can hold plain doubles.
        got_seconds.append(f.seconds.value_or(-1));
        if (f.slow)
            got_slow.append(f.number);
    }
    QCOMPARE(got_numbers, numbers);
    QCOMPARE(got_seconds, seconds);
    QCOMPARE(got_slow, slow);
    QCOMPARE(spans_text(t.missing), missing);
    QCOMPARE(t.median, median);
}

MORVANE_TEST_MAIN(TestHistoryCharts, QCoreApplication)
#include "test_history_charts.moc"
