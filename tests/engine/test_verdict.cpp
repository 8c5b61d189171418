/*
 * Checks how judge_attempt ranks bad frames against missing frames and error lines, and how a
 * BadFrames status reads everywhere it is shown. The first, data-driven slot passes missing and
 * bad frame lists through outputs() into one verdict over frames 1-5 and compares its failure and
 * retry spans. The second slot follows one BadFrames status through status_text, the batch's
 * failure summary, the attempt notes and the console program's task_finished JSON fields.
 */
#include "cli/json_events.h"
#include "common/test_env.h"
#include "core/engine/verdict.h"

#include <QCoreApplication>
#include <QtTest>

using namespace morvane;

// Lets Failure be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(morvane::Failure)

namespace {

// Builds a frame check whose verdict is Complete only when both lists are empty; the first bad
// file and its reason are always the same, so notes that name them can be compared exactly.
OutputCheck outputs(const QList<int>& missing, const QList<int>& bad) {
    OutputCheck c;
    c.missing_frames = missing;
    c.bad_frames = bad;
    c.verdict =
        missing.isEmpty() && bad.isEmpty() ? OutputVerdict::Complete : OutputVerdict::Incomplete;
    c.first_bad_file = QStringLiteral("/o/x.0003.exr");
    c.first_bad_reason = QStringLiteral("文件不完整");
    return c;
}

} // namespace

// How bad frames weigh in an attempt's verdict, its notes and the texts that name the reason.
class TestVerdict : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bad_frames_in_the_order_of_failures_data() {
        QTest::addColumn<QList<int>>("missing");
        QTest::addColumn<QList<int>>("bad");
        QTest::addColumn<QString>("error");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QList<FrameSpan>>("retry");
        // Missing frames outrank bad frames, and bad frames outrank an error line. The retry span
        // covers every failed frame, so missing 4 with bad 2 and 3 gives the single span 2-4.
        QTest::newRow("bad only") << QList<int>{} << QList<int>{3} << "" << Failure::BadFrames
                                  << QList<FrameSpan>{{3, 3}};
        QTest::newRow("missing before bad") << QList<int>{4} << QList<int>{2, 3} << ""
                                            << Failure::MissingFrames << QList<FrameSpan>{{2, 4}};
        QTest::newRow("bad before errors") << QList<int>{} << QList<int>{5} << "ERROR: Read1"
                                           << Failure::BadFrames << QList<FrameSpan>{{5, 5}};
        QTest::newRow("whole") << QList<int>{} << QList<int>{} << "" << Failure::None
                               << QList<FrameSpan>{};
    }
    void bad_frames_in_the_order_of_failures() {
        QFETCH(QList<int>, missing);
        QFETCH(QList<int>, bad);
        QFETCH(QString, error);
        QFETCH(Failure, failure);
        QFETCH(QList<FrameSpan>, retry);
        AttemptOutcome o;
        o.calls = 1;
        o.frames_counted = 5;
        o.first_error = error;
        // One call with all five frames of 1-5 counted, so only the output check and the error
        // line decide the failure.
        const Verdict v = judge_attempt(o, outputs(missing, bad), {{1, 5}}, VerdictRules());
        QCOMPARE(v.failure, failure);
        QCOMPARE(v.retry_spans, retry);
        QCOMPARE(worse_failure(Failure::BadFrames, Failure::Errors), Failure::BadFrames);
        QCOMPARE(worse_failure(Failure::BadFrames, Failure::MissingFrames), Failure::MissingFrames);
    }

    void bad_frames_named_everywhere() {
        const TaskStatus s = status_of(Failure::BadFrames, 0, true, 2);
        QCOMPARE(status_text(s), QStringLiteral("失败 · 坏帧 2"));
        QVERIFY(s.failed_in_render());
        QVERIFY(s.has_ended());
        QCOMPARE(failure_summary({s, TaskStatus::missing_frames(1), TaskStatus::done()}),
                 QStringLiteral("2 个任务失败（缺帧 1，坏帧 1）"));

        // Task 3's bad frames 3, 4 and 9 collapse into the list 3-4,9; the second note names the
        // fixed first bad file from outputs().
        const QStringList notes =
            verdict_notes(3, AttemptOutcome(), outputs({}, {3, 4, 9}), VerdictRules(), true);
        QCOMPARE(notes,
                 (QStringList{"任务3 坏帧 3：3-4,9", "任务3 坏帧文件 /o/x.0003.exr：文件不完整"}));

        JobResult r;
        r.status = s;
        r.bad = 2;
        const QJsonObject e = task_finished_fields(0, s, r, 1.0);
        QCOMPARE(e.value(QStringLiteral("reason")).toString(), QStringLiteral("bad_frames"));
        QCOMPARE(e.value(QStringLiteral("bad")).toInt(), 2);
    }
};

MORVANE_TEST_MAIN(TestVerdict, QCoreApplication)
#include "test_verdict.moc"
