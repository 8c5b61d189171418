/*
 * Table-driven checks of the batch rule functions, with no process launched. check_row reads a
 * row's script, frames and node. output_overlaps finds rows writing the same files, and
 * job_outputs reads a script's Write paths. nuke_command and check_nuke_command choose and check
 * the render command, with lambdas in place of the file and PATH lookups. format_duration,
 * finish_text, shutdown_command and split_user_args turn values into display text or argument
 * lists. Platform is always passed in, so Windows and Linux rules both run on any host.
 */
#include "common/test_env.h"
#include "core/batch/batch_rules.h"
#include "core/platform/shell_words.h"
#include "core/platform/shutdown_command.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

using namespace morvane;

class TestBatchRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
    void missing_script();
    void output_overlaps_data();
    void output_overlaps();
    void outputs_read_from_the_script();
    void command_data();
    void command();
    void durations_data();
    void durations();
    void finish_texts();
    void shutdown_commands();
    void extra_arguments();
};

void TestBatchRules::rows_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // Each problem is an int of RowCheck::Problem. from and to are checked only when there is no
    // problem.
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    const int ok = int(RowCheck::Problem::None);
    // A reversed pair is swapped, so 20 and 10 give frames 10 to 20.
    QTest::newRow("reversed") << "20"
                              << "10" << ok << 10 << 20;
    // A blank first frame becomes 1, and a blank last frame takes the first frame's value, so two
    // blanks give 1 to 1.
    QTest::newRow("both blank") << ""
                                << "" << ok << 1 << 1;
    QTest::newRow("first blank") << "  "
                                 << "5" << ok << 1 << 5;
    QTest::newRow("negative, last blank") << "-3"
                                          << "" << ok << -3 << -3;
    // A leading plus sign and spaces around the number are accepted.
    QTest::newRow("signs and blanks") << " +1001 "
                                      << "1100" << ok << 1001 << 1100;
    // Only whole numbers pass. Decimals, exponents, words, a lone sign and values past the int
    // range are refused, and the problem names which field was wrong.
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
    // 1 to 1000001 is 1000001 frames and is refused. -499999 to 500000 is exactly 1000000 frames
    // and passes, and -2000000000 to 2000000000 would not even fit in an int.
    QTest::newRow("range just too long") << "1"
                                         << "1000001" << int(RowCheck::Problem::Range) << 0 << 0;
    QTest::newRow("longest range") << "-499999"
                                   << "500000" << ok << -499999 << 500000;
}

void TestBatchRules::rows() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, problem);
    QFETCH(int, from);
    QFETCH(int, to);
    // The script only has to exist as a file. An empty one is enough for check_row.
    QTemporaryDir d;
    const QString nk = d.filePath("a.nk");
    QFile f(nk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The record is path, first, last, node, and the node name comes back with its spaces trimmed.
    const RowCheck c = check_row(4, {nk, first, last, QStringLiteral(" Write1 ")});
    QCOMPARE(int(c.problem), problem);
    if (problem == int(RowCheck::Problem::None)) {
        QCOMPARE(c.job.first, from);
        QCOMPARE(c.job.last, to);
        // For example, 1001 to 1100 gives 100 frames.
        QCOMPARE(c.frames, to - from + 1);
        QCOMPARE(c.job.row, 4);
        QCOMPARE(c.job.node, QStringLiteral("Write1"));
        QCOMPARE(c.job.nk, nk);
    }
}

void TestBatchRules::missing_script() {
    // An empty path, a missing file and a directory all give Script, even with a bad first frame
    // such as "x", so the script is checked first.
    QCOMPARE(check_row(0, {"", "1", "2", ""}).problem, RowCheck::Problem::Script);
    QCOMPARE(check_row(0, {"/no/such/file.nk", "x", "2", ""}).problem, RowCheck::Problem::Script);
    QCOMPARE(check_row(0, {QDir::tempPath(), "1", "2", ""}).problem, RowCheck::Problem::Script);
}

namespace {

// Rows written as "path;path @ first..last,first..last", one a row, numbered from 0.
QList<RowOutputs> outputs_of(const QStringList& rows) {
    QList<RowOutputs> out;
    for (const QString& text : rows) {
        RowOutputs r;
        // Rows are numbered by their position in the list.
        r.row = int(out.size());
        // SkipEmptyParts lets " @ 1..10" stand for a row with no output paths.
        r.paths = text.section(QStringLiteral(" @ "), 0, 0).split(u';', Qt::SkipEmptyParts);
        for (const QString& span : text.section(QStringLiteral(" @ "), 1).split(u',')) {
            // Splitting on ".." keeps minus signs, so "-5..-1" gives -5 and -1.
            r.spans.append({span.section(QStringLiteral(".."), 0, 0).toInt(),
                            span.section(QStringLiteral(".."), 1).toInt()});
        }
        out.append(r);
    }
    return out;
}

} // namespace

void TestBatchRules::output_overlaps_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("platform");
    // The expected pairs are in the order output_overlaps returns them.
    QTest::addColumn<QStringList>("pairs"); // "row-other"
    const int lin = int(Platform::Linux);
    const int win = int(Platform::Windows);
    QTest::newRow("one sequence, frames in common")
        << QStringList{"/o/shared.%04d.exr @ 1..10", "/o/shared.%04d.exr @ 5..20"} << lin
        << QStringList{"0-1"};
    // A single shared frame, 10, is enough to make a pair.
    QTest::newRow("one sequence, one frame in common")
        << QStringList{"/o/a.####.exr @ 1..10", "/o/a.####.exr @ 10..20"} << lin
        << QStringList{"0-1"};
    QTest::newRow("one sequence split into disjoint ranges")
        << QStringList{"/o/a.####.exr @ 1..10", "/o/a.####.exr @ 11..20", "/o/a.####.exr @ 21..30"}
        << lin << QStringList{};
    // Row 0's spans 1..3 and 7..9 surround 4..6 without touching it, so frames are compared per
    // span, not over the whole range.
    QTest::newRow("disjoint spans around another row's")
        << QStringList{"/o/a.####.exr @ 1..3,7..9", "/o/a.####.exr @ 4..6"} << lin << QStringList{};
    QTest::newRow("hashes and printf pad alike")
        << QStringList{"/o/a.####.exr @ 1..5", "/o/a.%04d.exr @ 3..3"} << lin << QStringList{"0-1"};
    // %d writes frame 1 as "1" and %04d as "0001", so the names only meet from frame 1000 on.
    // Frames 1 to 999 never meet, while 995..1005 and 990..1000 share frame 1000.
    QTest::newRow("other padding, frames too short to meet")
        << QStringList{"/o/a.%d.exr @ 1..999", "/o/a.%04d.exr @ 1..999"} << lin << QStringList{};
    QTest::newRow("other padding, frames long enough to meet")
        << QStringList{"/o/a.%d.exr @ 995..1005", "/o/a.%04d.exr @ 990..1000"} << lin
        << QStringList{"0-1"};
    QTest::newRow("negative frames")
        << QStringList{"/o/a.####.exr @ -5..-1", "/o/a.####.exr @ -1..3"} << lin
        << QStringList{"0-1"};
    QTest::newRow("different sequences")
        << QStringList{"/o/a.####.exr @ 1..10", "/o/b.####.exr @ 1..10", "/p/a.####.exr @ 1..10"}
        << lin << QStringList{};
    // A path with no frame pattern is one file for every frame, so two rows writing it clash even
    // on disjoint ranges, as the still image does too.
    QTest::newRow("one movie, disjoint ranges")
        << QStringList{"/o/m.mov @ 1..10", "/o/m.mov @ 11..20"} << lin << QStringList{"0-1"};
    QTest::newRow("different movies")
        << QStringList{"/o/m.mov @ 1..10", "/o/n.mov @ 1..10"} << lin << QStringList{};
    QTest::newRow("one still file")
        << QStringList{"/o/still.exr @ 1..1", "/o/still.exr @ 5..5"} << lin << QStringList{"0-1"};
    // Paths holding an expression or an unset variable, and empty paths, are skipped and not
    // refused, even when two rows match.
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
    // Two rows sharing two paths still make a single pair.
    QTest::newRow("two shared paths make one pair")
        << QStringList{"/o/l.####.exr;/o/r.####.exr @ 1..5", "/o/r.####.exr;/o/l.####.exr @ 1..5"}
        << lin << QStringList{"0-1"};
    // Row 0 (20..30) meets row 2 (1..25), and row 2 meets row 4 (1..10). Rows 0 and 4 do not meet,
    // and the movie rows 1 and 3 clash, so the pairs come out ordered by row.
    QTest::newRow("pairs in row order")
        << QStringList{"/o/a.####.exr @ 20..30", "/o/m.mov @ 1..2", "/o/a.####.exr @ 1..25",
                       "/o/m.mov @ 3..4", "/o/a.####.exr @ 1..10"}
        << lin << QStringList{"0-2", "1-3", "2-4"};
    // Paths are compared without letter case on Windows and with it on Linux.
    QTest::newRow("letter case on Windows")
        << QStringList{"C:/o/A.####.exr @ 1..5", "c:/o/a.####.exr @ 5..9"} << win
        << QStringList{"0-1"};
    QTest::newRow("letter case elsewhere")
        << QStringList{"/o/A.####.exr @ 1..5", "/o/a.####.exr @ 5..9"} << lin << QStringList{};
}

void TestBatchRules::output_overlaps() {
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
void TestBatchRules::outputs_read_from_the_script() {
    QTemporaryDir d;
    const QString nk = d.filePath("a.nk");
    QFile f(nk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The Root declares the views left and right, so A's %V gives one path per view. B is a movie
    // with a single path, and C is disabled.
    f.write("Root {\n views {{left \"\"} {right \"\"}}\n}\n"
            "Write {\n file out/a.%V.####.exr\n name A\n}\n"
            "Write {\n file out/b.mov\n name B\n}\n"
            "Write {\n file out/c.####.exr\n disable true\n name C\n}\n");
    f.close();
    // Row 3, frames 1 to 5, and no node: every enabled Write counts, and the empty spans become
    // one span, 1 to 5.
    const RenderJob every{3, nk, 1, 5, QString(), {}};
    const RowOutputs all = job_outputs(every);
    QCOMPARE(all.row, 3);
    QCOMPARE(all.paths, (QStringList{d.filePath("out/a.left.####.exr"),
                                     d.filePath("out/a.right.####.exr"), d.filePath("out/b.mov")}));
    QCOMPARE(all.spans, (QList<FrameSpan>{{1, 5}}));
    // Naming C takes it even though it is disabled, and the given spans pass through unchanged.
    const RenderJob one{0, nk, 1, 5, QStringLiteral("C"), {{1, 2}, {4, 5}}};
    QCOMPARE(job_outputs(one).paths, QStringList{d.filePath("out/c.####.exr")});
    QCOMPARE(job_outputs(one).spans, (QList<FrameSpan>{{1, 2}, {4, 5}}));
}

void TestBatchRules::command_data() {
    QTest::addColumn<QString>("field");
    // "-" stands for an unset variable and becomes std::nullopt below.
    QTest::addColumn<QString>("env"); // "-" for unset
    QTest::addColumn<int>("platform");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("on_path");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<int>("check");
    const int L = int(Platform::Linux), W = int(Platform::Windows);
    const int ok = int(CommandCheck::Ok), missing = int(CommandCheck::MissingFile),
              path = int(CommandCheck::NotOnPath);
    // A non-empty field wins as written, untrimmed. Otherwise the environment value is used, and
    // otherwise "nuke". A command with a path separator must exist as a file, or it gives
    // MissingFile. A bare name must be found on PATH, or it gives NotOnPath.
    QTest::newRow("field path exists") << "/opt/Nuke/Nuke16"
                                       << "-" << L << true << false << "/opt/Nuke/Nuke16" << ok;
    QTest::newRow("field path gone") << "/opt/Nuke/Nuke16"
                                     << "-" << L << false << true << "/opt/Nuke/Nuke16" << missing;
    QTest::newRow("field kept untrimmed") << " nuke "
                                          << "-" << L << false << true << " nuke " << ok;
    QTest::newRow("env") << ""
                         << "Nuke15" << L << false << true << "Nuke15" << ok;
    QTest::newRow("default not on path") << ""
                                         << "-" << L << false << false << "nuke" << path;
    QTest::newRow("windows backslash") << "C:\\Nuke\\Nuke.exe"
                                       << "-" << W << true << false << "C:\\Nuke\\Nuke.exe" << ok;
    // On Windows "/" is not taken as a separator, so this command is looked up on PATH and not
    // found there.
    QTest::newRow("slash is no separator on windows")
        << "C:/Nuke/Nuke.exe"
        << "-" << W << true << false << "C:/Nuke/Nuke.exe" << path;
}

void TestBatchRules::command() {
    QFETCH(QString, field);
    QFETCH(QString, env);
    QFETCH(int, platform);
    QFETCH(bool, exists);
    QFETCH(bool, on_path);
    QFETCH(QString, cmd);
    QFETCH(int, check);
    const QString c = nuke_command(field, env == "-" ? std::nullopt : std::optional<QString>(env));
    QCOMPARE(c, cmd);
    // The lambdas replace the file-existence and PATH lookups with the row's flags.
    QCOMPARE(int(check_nuke_command(
                 c, Platform(platform), [&](const QString&) { return exists; },
                 [&](const QString&) { return on_path; })),
             check);
}

void TestBatchRules::durations_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    // Negative, NaN and infinite durations show as "-".
    QTest::newRow("negative") << -1.0 << "-";
    QTest::newRow("nan") << std::nan("") << "-";
    // Under a minute shows seconds with one decimal. From 60 s, minutes and two-digit seconds are
    // shown, and from 3600 s hours as well. Hours do not wrap at 24, so 90061.5 gives 25h01m01.5s.
    QTest::newRow("zero") << 0.0 << "0.0s";
    QTest::newRow("12.34") << 12.34 << "12.3s";
    QTest::newRow("59.9") << 59.9 << "59.9s";
    QTest::newRow("60") << 60.0 << "1m00.0s";
    QTest::newRow("61") << 61.0 << "1m01.0s";
    QTest::newRow("75.5") << 75.5 << "1m15.5s";
    QTest::newRow("599.5") << 599.5 << "9m59.5s";
    QTest::newRow("3600") << 3600.0 << "1h00m00.0s";
    QTest::newRow("3725.3") << 3725.3 << "1h02m05.3s";
    QTest::newRow("90061.5") << 90061.5 << "25h01m01.5s";
    // Rounding carries into the minutes and hours.
    QTest::newRow("59.96") << 59.96 << "1m00.0s";
    QTest::newRow("119.97") << 119.97 << "2m00.0s";
    QTest::newRow("3599.96") << 3599.96 << "1h00m00.0s";
    QTest::newRow("7199.99") << 7199.99 << "2h00m00.0s";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "-";
}

void TestBatchRules::durations() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(format_duration(seconds), text);
}

void TestBatchRules::finish_texts() {
    // One row gives the same text in every scope. With several rows the text depends on the scope.
    QCOMPARE(finish_text(1, "all"), QStringLiteral("任务渲染完成"));
    QCOMPARE(finish_text(1, "selected"), QStringLiteral("任务渲染完成"));
    QCOMPARE(finish_text(1, "single"), QStringLiteral("任务渲染完成"));
    QCOMPARE(finish_text(3, "selected"), QStringLiteral("选中任务渲染完成"));
    QCOMPARE(finish_text(3, "all"), QStringLiteral("全部渲染完成"));
}

void TestBatchRules::shutdown_commands() {
    using Cmd = std::pair<QString, QStringList>;
    // Windows takes seconds after -t. Linux and macOS take whole minutes after "+": 60 s gives +1,
    // 300 s gives +5, and 30 s still gives +1.
    QCOMPARE(*shutdown_command(Platform::Windows, 60), Cmd("shutdown", {"-s", "-t", "60"}));
    QCOMPARE(*shutdown_command(Platform::Linux, 60), Cmd("shutdown", {"-h", "+1"}));
    QCOMPARE(*shutdown_command(Platform::MacOS, 60), Cmd("shutdown", {"-h", "+1"}));
    QCOMPARE(*shutdown_command(Platform::Linux, 30), Cmd("shutdown", {"-h", "+1"}));
    QCOMPARE(*shutdown_command(Platform::Linux, 300), Cmd("shutdown", {"-h", "+5"}));
}

void TestBatchRules::extra_arguments() {
    const QString stored = QStringLiteral("--nukex -F \"1 2\"");
    // On Linux the quotes group "1 2" and are removed. On Windows they stay in the word, and an
    // unclosed quote on Linux yields no value.
    QCOMPARE(split_user_args(stored, Platform::Linux), (QStringList{"--nukex", "-F", "1 2"}));
    QCOMPARE(split_user_args(stored, Platform::Windows), (QStringList{"--nukex", "-F", "\"1 2\""}));
    QVERIFY(!split_user_args(QStringLiteral("--nukex \"1 2"), Platform::Linux));
}

MORVANE_TEST_MAIN(TestBatchRules, QCoreApplication)
#include "test_batch_rules.moc"
