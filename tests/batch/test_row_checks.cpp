/*
 * Tests the checks a table row goes through before a batch. check_row turns a script path, frame
 * texts and a node name into a job, or names the first problem it finds. output_overlaps pairs
 * rows whose outputs would write the same file, and job_outputs reads the paths a job writes from
 * its script. A local helper builds RowOutputs from compact text, so the overlap cases read as
 * data rows.
 */
#include "common/test_env.h"
#include "core/batch/row_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

// Rows written as "path;path @ first..last,first..last", one a row, numbered from 0.
QList<RowOutputs> outputs_of(const QStringList& rows) {
    QList<RowOutputs> out;
    for (const QString& text : rows) {
        RowOutputs r;
        r.row = int(out.size());
        // Paths come from the text before " @ ", split on semicolons with empty parts dropped, so
        // " @ 1..10" gives a row with no paths.
        r.paths = text.section(QStringLiteral(" @ "), 0, 0).split(u';', Qt::SkipEmptyParts);
        // Spans are split at commas and each span at "..", so "-5..-1" yields -5 and -1, and
        // "1..3,7..9" yields two spans.
        for (const QString& span : text.section(QStringLiteral(" @ "), 1).split(u',')) {
            r.spans.append({span.section(QStringLiteral(".."), 0, 0).toInt(),
                            span.section(QStringLiteral(".."), 1).toInt()});
        }
        out.append(r);
    }
    return out;
}

} // namespace

// Checks of a table row before a batch starts: its frame range, its script, the files it would
// write.
class TestRowChecks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
    void missing_script();
    void output_overlaps_data();
    void output_overlaps();
    void outputs_read_from_the_script();
};

void TestRowChecks::rows_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    const int ok = int(RowCheck::Problem::None);
    // A reversed range is swapped rather than refused: 20 and 10 give 10..20.
    QTest::newRow("reversed") << "20"
                              << "10" << ok << 10 << 20;
    // A blank first frame reads as 1 and a blank last frame as the first frame, so two blanks give
    // 1..1 and "-3" with a blank gives -3..-3; spaces and a leading plus sign are accepted.
    QTest::newRow("both blank") << ""
                                << "" << ok << 1 << 1;
    QTest::newRow("first blank") << "  "
                                 << "5" << ok << 1 << 5;
    QTest::newRow("negative, last blank") << "-3"
                                          << "" << ok << -3 << -3;
    QTest::newRow("signs and blanks") << " +1001 "
                                      << "1100" << ok << 1001 << 1100;
    // Only whole numbers that fit an int are taken, and the problem names the field that failed,
    // first or last.
    QTest::newRow("decimal first") << "12.5"
                                   << "20" << int(RowCheck::Problem::First) << 0 << 0;
    QTest::newRow("exponent last") << "1"
                                   << "1e3" << int(RowCheck::Problem::Last) << 0 << 0;
    QTest::newRow("word last") << "1"
                               << "ten" << int(RowCheck::Problem::Last) << 0 << 0;
    QTest::newRow("sign alone") << "-"
                                << "" << int(RowCheck::Problem::First) << 0 << 0;
    QTest::newRow("too large") << "99999999999"
                               << "" << int(RowCheck::Problem::First) << 0 << 0;
    // A range whose size overflows an int, and the largest range a task may span.
    QTest::newRow("range overflows int") << "-2000000000"
                                         << "2000000000" << int(RowCheck::Problem::Range) << 0 << 0;
    // The overflowing range above spans 2000000000 - (-2000000000) + 1 = 4000000001 frames, past
    // an int, yet must come out as a range problem. 1..1000001 is 1000001 frames, one past the
    // limit, while -499999..500000 is exactly 1000000 and passes.
    QTest::newRow("range just too long") << "1"
                                         << "1000001" << int(RowCheck::Problem::Range) << 0 << 0;
    QTest::newRow("longest range") << "-499999"
                                   << "500000" << ok << -499999 << 500000;
}

void TestRowChecks::rows() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, problem);
    QFETCH(int, from);
    QFETCH(int, to);
    QTemporaryDir d;
    const QString nk = d.filePath("a.nk");
    QFile f(nk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The node name is padded with spaces and must come back trimmed, and the row index 4 must be
    // carried into the job; frames count both ends, so 10..20 is 11.
    const RowCheck c = check_row(4, {nk, first, last, QStringLiteral(" Write1 ")});
    QCOMPARE(int(c.problem), problem);
    if (problem == int(RowCheck::Problem::None)) {
        QCOMPARE(c.job.first, from);
        QCOMPARE(c.job.last, to);
        QCOMPARE(c.frames, to - from + 1);
        QCOMPARE(c.job.row, 4);
        QCOMPARE(c.job.node, QStringLiteral("Write1"));
        QCOMPARE(c.job.nk, nk);
    }
}

void TestRowChecks::missing_script() {
    // An empty path, a missing file and a folder all fail the script check.
    QCOMPARE(check_row(0, {"", "1", "2", ""}).problem, RowCheck::Problem::Script);
    // This row also has an unreadable first frame, yet the script problem is the one reported.
    QCOMPARE(check_row(0, {"/no/such/file.nk", "x", "2", ""}).problem, RowCheck::Problem::Script);
    QCOMPARE(check_row(0, {QDir::tempPath(), "1", "2", ""}).problem, RowCheck::Problem::Script);
}

void TestRowChecks::output_overlaps_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("platform");
    QTest::addColumn<QStringList>("pairs"); // "row-other"
    const int lin = int(Platform::Linux);
    const int win = int(Platform::Windows);
    // Frames 5..10 are written by both rows, so rows 0 and 1 pair; sharing only frame 10, as in
    // the next row, is enough.
    QTest::newRow("one sequence, frames in common")
        << QStringList{"/o/shared.%04d.exr @ 1..10", "/o/shared.%04d.exr @ 5..20"} << lin
        << QStringList{"0-1"};
    QTest::newRow("one sequence, one frame in common")
        << QStringList{"/o/a.####.exr @ 1..10", "/o/a.####.exr @ 10..20"} << lin
        << QStringList{"0-1"};
    QTest::newRow("one sequence split into disjoint ranges")
        << QStringList{"/o/a.####.exr @ 1..10", "/o/a.####.exr @ 11..20", "/o/a.####.exr @ 21..30"}
        << lin << QStringList{};
    QTest::newRow("disjoint spans around another row's")
        << QStringList{"/o/a.####.exr @ 1..3,7..9", "/o/a.####.exr @ 4..6"} << lin << QStringList{};
    // Four hashes and %04d pad alike, so frame 3 is the same file in both rows.
    QTest::newRow("hashes and printf pad alike")
        << QStringList{"/o/a.####.exr @ 1..5", "/o/a.%04d.exr @ 3..3"} << lin << QStringList{"0-1"};
    // %d and %04d name the same file only when the frame has four or more digits, and 1..999 never
    // does.
    QTest::newRow("other padding, frames too short to meet")
        << QStringList{"/o/a.%d.exr @ 1..999", "/o/a.%04d.exr @ 1..999"} << lin << QStringList{};
    // Frame 1000 lies in both ranges and is "1000" under either padding, so the rows pair.
    QTest::newRow("other padding, frames long enough to meet")
        << QStringList{"/o/a.%d.exr @ 995..1005", "/o/a.%04d.exr @ 990..1000"} << lin
        << QStringList{"0-1"};
    QTest::newRow("negative frames")
        << QStringList{"/o/a.####.exr @ -5..-1", "/o/a.####.exr @ -1..3"} << lin
        << QStringList{"0-1"};
    QTest::newRow("different sequences")
        << QStringList{"/o/a.####.exr @ 1..10", "/o/b.####.exr @ 1..10", "/p/a.####.exr @ 1..10"}
        << lin << QStringList{};
    // A path without a frame pattern is one file for every frame, so rows writing it collide
    // whatever their ranges.
    QTest::newRow("one movie, disjoint ranges")
        << QStringList{"/o/m.mov @ 1..10", "/o/m.mov @ 11..20"} << lin << QStringList{"0-1"};
    QTest::newRow("different movies")
        << QStringList{"/o/m.mov @ 1..10", "/o/n.mov @ 1..10"} << lin << QStringList{};
    QTest::newRow("one still file")
        << QStringList{"/o/still.exr @ 1..1", "/o/still.exr @ 5..5"} << lin << QStringList{"0-1"};
    // Paths holding a bracketed expression or an unset environment variable, and empty paths, are
    // left uncompared, so identical such rows give no pair.
    QTest::newRow("paths that cannot be resolved are not refused")
        << QStringList{"[value root.name].####.exr @ 1..10",
                       "[value root.name].####.exr @ 1..10",
                       "$MORVANE_UNSET_OUT/a.####.exr @ 1..10",
                       "$MORVANE_UNSET_OUT/a.####.exr @ 1..10",
                       " @ 1..10",
                       " @ 1..10"}
        << lin << QStringList{};
    QTest::newRow("one of several paths shared")
        << QStringList{"/o/l.####.exr;/o/r.####.exr @ 1..5", "/o/r.####.exr @ 5..9"} << lin
        << QStringList{"0-1"};
    QTest::newRow("two shared paths make one pair")
        << QStringList{"/o/l.####.exr;/o/r.####.exr @ 1..5", "/o/r.####.exr;/o/l.####.exr @ 1..5"}
        << lin << QStringList{"0-1"};
    // Rows 0 (20..30) and 2 (1..25) share 20..25, rows 2 and 4 share 1..10, movie rows 1 and 3
    // share one file, and rows 0 and 4 stay apart; pairs come out ordered by row.
    QTest::newRow("pairs in row order")
        << QStringList{"/o/a.####.exr @ 20..30", "/o/m.mov @ 1..2", "/o/a.####.exr @ 1..25",
                       "/o/m.mov @ 3..4", "/o/a.####.exr @ 1..10"}
        << lin << QStringList{"0-2", "1-3", "2-4"};
    // On Windows paths match ignoring case, drive letter included; elsewhere case tells paths
    // apart.
    QTest::newRow("letter case on Windows")
        << QStringList{"C:/o/A.####.exr @ 1..5", "c:/o/a.####.exr @ 5..9"} << win
        << QStringList{"0-1"};
    QTest::newRow("letter case elsewhere")
        << QStringList{"/o/A.####.exr @ 1..5", "/o/a.####.exr @ 5..9"} << lin << QStringList{};
}

void TestRowChecks::output_overlaps() {
    QFETCH(QStringList, rows);
    QFETCH(int, platform);
    QFETCH(QStringList, pairs);
    QStringList found;
    for (const OutputOverlap& o : morvane::output_overlaps(outputs_of(rows), Platform(platform)))
        found << QStringLiteral("%1-%2").arg(o.row).arg(o.other);
    QCOMPARE(found, pairs);
}

// The paths a row writes come from its script: its node, or every enabled Write node, one path
// per view, relative paths taken from the script's folder.
void TestRowChecks::outputs_read_from_the_script() {
    QTemporaryDir d;
    const QString nk = d.filePath("a.nk");
    QFile f(nk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A two-view root, a Write whose path holds %V, a movie Write and a disabled Write.
    f.write("Root {\n views {{left \"\"} {right \"\"}}\n}\n"
            "Write {\n file out/a.%V.####.exr\n name A\n}\n"
            "Write {\n file out/b.mov\n name B\n}\n"
            "Write {\n file out/c.####.exr\n disable true\n name C\n}\n");
    f.close();
    // No node and no spans: every enabled Write is taken, and the frame range 1..5 becomes the
    // single span.
    const RenderJob every{3, nk, 1, 5, QString(), {}};
    const RowOutputs all = job_outputs(every);
    QCOMPARE(all.row, 3);
    // The %V path expands once per view in the root's view order, the movie appears once, the
    // disabled node is left out, and relative paths resolve against the script's folder.
    QCOMPARE(all.paths, (QStringList{d.filePath("out/a.left.####.exr"),
                                     d.filePath("out/a.right.####.exr"), d.filePath("out/b.mov")}));
    QCOMPARE(all.spans, (QList<FrameSpan>{{1, 5}}));
    // Naming the disabled node C selects it, and the given spans are kept as they are.
    const RenderJob one{0, nk, 1, 5, QStringLiteral("C"), {{1, 2}, {4, 5}}};
    QCOMPARE(job_outputs(one).paths, QStringList{d.filePath("out/c.####.exr")});
    QCOMPARE(job_outputs(one).spans, (QList<FrameSpan>{{1, 2}, {4, 5}}));
}

MORVANE_TEST_MAIN(TestRowChecks, QCoreApplication)
#include "test_row_checks.moc"
