/*
 * Drives RenderState and OutputFollower with fixed output lines instead of a running process. It
 * checks the argument list from build_render_args, how many frames each line counts, which stage
 * texts are reported, the watchdog's time-driven stage changes, and the per-frame times passed to
 * the took callback. Most line cases go through feed_both, which runs each case once through
 * handle_line and once through handle_raw_line on the 8-bit bytes. The case fails unless both give
 * the same frame count, progress-call count and stage list. Each *_data method adds rows, and
 * QTest runs the test method of the same name once per row.
 */
#include "common/test_env.h"
#include "core/render/nuke_command.h"
#include "core/render/render_runner.h"

#include <QCoreApplication>
#include <QTest>

using namespace morvane;

// Line classification and stage rules, fed line by line without a process.
class TestRenderState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void command_line_data();
    void command_line();
    void lines_data();
    void lines();
    void raw_matches_regex_data();
    void raw_matches_regex();
    // These checks build a RenderState directly and call emit_stage or watchdog_pass themselves,
    // with no data rows.
    void forced_lower_stage_keeps_base();
    void failed_is_terminal();
    void watchdog_silent_child();
    void frame_times_data();
    void frame_times();
};

// A named node follows -X, while an empty node gives -x with no node at all. The range is written
// as first-last, and collapses to one number when first equals last.
void TestRenderState::command_line_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("node and range")
        << "Write2" << 1001 << 1100
        << QStringList{"nuke", "-i", "--cont", "-X", "Write2", "/s/a.nk", "1001-1100"};
    QTest::newRow("single frame, every node")
        << "" << 1001 << 1001 << QStringList{"nuke", "-i", "--cont", "-x", "/s/a.nk", "1001"};
    // Negative bounds are joined with a plain dash, so -5 to -1 becomes -5--1.
    QTest::newRow("negative") << "" << -5 << -1
                              << QStringList{"nuke", "-i", "--cont", "-x", "/s/a.nk", "-5--1"};
}

// The program name, the two leading flags and the script path are fixed, so the rows vary only the
// node and the range.
void TestRenderState::command_line() {
    QFETCH(QString, node);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, args);
    QCOMPARE(build_render_args(QStringLiteral("nuke"),
                               {QStringLiteral("-i"), QStringLiteral("--cont")}, node,
                               QStringLiteral("/s/a.nk"), first, last),
             args);
}

namespace {

// Frame accounting of one render over `first`..`last` with `expected` frames (0: none).
struct Feed {
    // Frames the state reports as rendered after the last line, read from frames_rendered.
    int frames = 0;
    // Sum of what the handler returned for each line, which the tests compare with the number of
    // progress calls expected.
    int calls = 0;
    // Stage texts in the order the state reported them through its callback.
    QStringList stages;
};

// Builds a fresh RenderState for each run, so the regex and byte passes never share state. An
// expected count of 0 becomes no count at all. The stage callback captures out by reference, which
// holds because out and st live in the same call.
template <typename Handle>
Feed feed(int first, int last, int expected, const QStringList& lines, Handle handle) {
    Feed out;
    RenderState st(FrameRange{first, last}, expected ? std::optional<int>(expected) : std::nullopt,
                   [&](const StageReport& r) { out.stages << stage_text(r); });
    for (const QString& l : lines)
        out.calls += handle(st, l);
    out.frames = st.frames_rendered();
    return out;
}

// Runs the lines through the regular expressions and through the byte matcher, which must
// agree on everything.
Feed feed_both(int first, int last, int expected, const QStringList& lines) {
    // Both runs start from identical fresh states, so any difference between them comes from the
    // two matchers alone.
    const Feed by_regex = feed(first, last, expected, lines,
                               [](RenderState& st, const QString& l) { return st.handle_line(l); });
    const Feed by_bytes = feed(first, last, expected, lines, [](RenderState& st, const QString& l) {
        return st.handle_raw_line(l.toLocal8Bit());
    });
    // QCOMPARE returns from the enclosing function on failure, so the comparisons sit in a lambda
    // returning void. A failure only ends the lambda, and callers check QTest::currentTestFailed
    // afterwards.
    [&] {
        QCOMPARE(by_bytes.frames, by_regex.frames);
        QCOMPARE(by_bytes.calls, by_regex.calls);
        QCOMPARE(by_bytes.stages, by_regex.stages);
    }();
    // The regex result is returned; on a mismatch the caller sees the failure flag and stops
    // before comparing it.
    return by_regex;
}

// Builds the output Nuke would print for frames first..last. For each frame and each write path it
// adds a line ending in took 0.4 seconds, preceded by a bare Writing line and a dot line when dots
// is set. A Frame N (i of n) line follows unless frame_lines is false, and one Total render time
// line closes the list.
QStringList nuke_frames(int first, int last, const QStringList& writes, bool dots = false,
                        bool frame_lines = true) {
    QStringList out;
    // n is the total in the i of n part; for 1..4 it is 4, so frame 3 prints Frame 3 (3 of 4).
    const int n = last - first + 1;
    for (int f = first; f <= last; ++f) {
        for (const QString& w : writes) {
            // "%1" in a write takes the frame number as Nuke pads it.
            const QString file =
                w.contains(QLatin1String("%1")) ? w.arg(QString::asprintf("%04d", f)) : w;
            if (dots)
                out << QStringLiteral("Writing %1").arg(file) << QStringLiteral(".1.3.6.8");
            out << QStringLiteral("Writing %1 took 0.4 seconds").arg(file);
        }
        if (frame_lines)
            out << QStringLiteral("Frame %1 (%2 of %3)").arg(f).arg(f - first + 1).arg(n);
    }
    // Every generated list ends with this line, so each row built with nuke_frames also checks
    // that it adds no frame.
    out << QStringLiteral("Total render time: 1.23 seconds");
    return out;
}

// Expected rendering-stage texts for progress from..to out of n, one per counted frame; details(1,
// 2, 10) gives the entries for 1/10 and 2/10.
QStringList details(int from, int to, int n) {
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral("渲染中 · %1/%2").arg(i).arg(n);
    return out;
}

} // namespace

// Each row feeds lines to a fresh state and expects a frame count, a progress-call count and the
// stage texts in order. Together the rows cover repeated and out-of-range frames, the cap at the
// expected count, Writing lines with and without frame numbers, movie files, negative frames and
// stage hints from the log.
void TestRenderState::lines_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("expected"); // 0: no expected frame count
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("calls"); // -1: as many as frames
    QTest::addColumn<QStringList>("stages");
    // The second line differs only in case and spacing and repeats frame 1, so two frames result
    // from three lines.
    QTest::newRow("repeated frame line")
        << 1 << 10 << 10
        << QStringList{"Rendering frame 1", "rendering  FRAME 1", "Rendering frame 2"} << 2 << -1
        << details(1, 2, 10);
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("Rendering frame %1").arg(i);
    // With expected 2, frames 3 to 12 add no frames but each line still makes a call, giving 12
    // calls against 2 frames.
    QTest::newRow("frames above the cap still call")
        << 1 << 2 << 2 << twelve << 2 << 12 << details(1, 2, 2);
    // Each unnumbered Writing line counts a frame until the expected 3 is reached; the fourth adds
    // nothing.
    QTest::newRow("unnumbered writing stops at the cap")
        << 1 << 3 << 3 << QStringList{"Writing a", "Writing b", "Writing c", "Writing d"} << 3 << -1
        << details(1, 3, 3);
    // The Writing line counts frame 5, and the following Frame 5 line names the same frame, so the
    // total stays 1.
    QTest::newRow("writing frame counts once")
        << 1 << 10 << 10 << QStringList{"Writing frame 5 took 1.2 seconds", "Frame 5 (1 of 10)"}
        << 1 << -1 << details(1, 1, 10);
    // Both lines name frame 7, one through its Rendering frame text and the other through the file
    // number 0007, so only one frame counts.
    QTest::newRow("frame rule wins over writing")
        << 1 << 10 << 10 << QStringList{"Writing; Rendering frame 7", "Writing /o/a.0007.exr"} << 1
        << -1 << details(1, 1, 10);
    // Real Nuke: one or two "Writing" lines per Write node, then "Frame N (i of n)".
    QTest::newRow("one write node") << 1 << 4 << 4 << nuke_frames(1, 4, {"/shots/out/comp.%1.exr"})
                                    << 4 << -1 << details(1, 4, 4);
    QTest::newRow("three write nodes")
        << 1 << 4 << 4 << nuke_frames(1, 4, {"/o/a.%1.exr", "/o/b.%1.dpx", "/o/v003/c_%1.png"}) << 4
        << -1 << details(1, 4, 4);
    QTest::newRow("progress dots on their own line")
        << 1 << 4 << 4 << nuke_frames(1, 4, {"/o/a.%1.exr"}, true) << 4 << -1 << details(1, 4, 4);
    QTest::newRow("three write nodes with dots")
        << 1001 << 1004 << 4
        << nuke_frames(1001, 1004, {"/o/a.%1.exr", "/o/b.%1.exr", "/o/c.%1.exr"}, true) << 4 << -1
        << details(1, 4, 4);
    QTest::newRow("progress dots on the writing line")
        << 1 << 2 << 2
        << QStringList{"Writing /x.0001.exr .1.3.6.8", "Writing /x.0001.exr took 0.4 seconds",
                       "Frame 1 (1 of 2)", "Writing /x.0002.exr .1.3", "Frame 2 (2 of 2)"}
        << 2 << -1 << details(1, 2, 2);
    QTest::newRow("no frame lines")
        << 1 << 4 << 4 << nuke_frames(1, 4, {"/o/a.%1.exr", "/o/b.%1.exr"}, true, false) << 4 << -1
        << details(1, 4, 4);
    // nuke_frames writes files for frames 1 to 4, but the range is 1..2, so the row expects just 2
    // frames.
    QTest::newRow("no frame lines, frames beyond the range")
        << 1 << 2 << 2 << nuke_frames(1, 4, {"/o/a.%1.exr"}, false, false) << 2 << -1
        << details(1, 2, 2);
    // The name comp_v2 ends in 2 and 0999 lies outside 1001..1003; over these five lines the row
    // expects 2 frames.
    QTest::newRow("file numbers outside the range do not count")
        << 1001 << 1003 << 3
        << QStringList{"Writing /o/v002/comp_v2.exr took 1 seconds", "Frame 1001 (1 of 3)",
                       "Writing /o/v002/comp_v2.exr took 1 seconds",
                       "Writing /o/comp.0999.exr took 1 seconds", "Frame 1002 (2 of 3)"}
        << 2 << -1 << details(1, 2, 3);
    // The v002 folder comes before a name holding the padded frame, so each of the three files
    // gives its own frame.
    QTest::newRow("version folder, frame in the name")
        << 1001 << 1003 << 3 << nuke_frames(1001, 1003, {"/out/v002/comp_%1.exr"}, false, false)
        << 3 << -1 << details(1, 3, 3);
    // A movie's name holds no frame number, however it ends; its "v002" is no frame 2.
    QTest::newRow("movie, one write node")
        << 1 << 3 << 3 << nuke_frames(1, 3, {"/o/v002/comp_v002.mov"}) << 3 << -1
        << details(1, 3, 3);
    QTest::newRow("movie with dots") << 1 << 3 << 3 << nuke_frames(1, 3, {"/o/comp_v2.MP4"}, true)
                                     << 3 << -1 << details(1, 3, 3);
    // Before the first frame line each movie counts; the count then waits for the frame lines.
    QTest::newRow("movie, three write nodes")
        << 1 << 4 << 4 << nuke_frames(1, 4, {"/o/a_2.mov", "/o/b_2.mxf", "/o/c_2.avi"}) << 4 << -1
        << details(1, 4, 4);
    QTest::newRow("movie without frame lines")
        << 1 << 3 << 3 << nuke_frames(1, 3, {"/o/comp_v002.mov"}, true, false) << 3 << -1
        << details(1, 3, 3);
    // A movie written next to a numbered sequence still yields one frame per frame, not two.
    QTest::newRow("movie and sequence")
        << 1 << 3 << 3 << nuke_frames(1, 3, {"/o/comp.mov", "/o/comp.%1.exr"}) << 3 << -1
        << details(1, 3, 3);
    // The third line repeats frame -1 in lower case, so it adds nothing.
    QTest::newRow("negative frames")
        << -2 << -1 << 2
        << QStringList{"Frame -2 (1 of 2)", "Frame -1 (2 of 2)", "frame -1 (2 of 2)"} << 2 << -1
        << details(1, 2, 2);
    QTest::newRow("negative frame files")
        << -3 << -1 << 3 << nuke_frames(-3, -1, {"/o/a.%1.exr"}, true, false) << 3 << -1
        << details(1, 3, 3);
    // a.-003 and a_-002 read as frames -3 and -2, while shot-0001 and shot-0003 read as frames 1
    // and 3, so four of the seven expected frames count.
    QTest::newRow("negative range, a dash is no sign after a letter")
        << -3 << 3 << 7
        << QStringList{"Writing /o/a.-003.exr took 1 seconds",
                       "Writing /o/a_-002.exr took 1 seconds",
                       "Writing /o/shot-0001.exr took 1 seconds",
                       "Writing /o/shot-0003.exr took 1 seconds"}
        << 4 << -1 << details(1, 4, 7);
    // Blanks and CJK characters in the path do not stop the frame number from being read.
    QTest::newRow("path with blanks and non-ASCII")
        << 1 << 2 << 2
        << QStringList{"Writing /镜头 010/a.0001.exr took 0.4 seconds", "Frame 1 (1 of 2)",
                       "Writing /my shots/a.0002.exr .1.3", "Frame 2 (2 of 2)"}
        << 2 << -1 << details(1, 2, 2);
    // A frame counts once its file is written: a render that dies while a slow frame writes
    // has rendered the frames before it.
    QTest::newRow("dies while a numbered frame writes")
        << 1 << 3 << 3
        << QStringList{"Writing /o/a.0001.exr .1.3.6.8", "Writing /o/a.0001.exr took 0.4 seconds",
                       "Frame 1 (1 of 3)", "Writing /o/a.0002.exr .1.3"}
        << 1 << -1 << details(1, 1, 3);
    // The trailing .6.8 line continues the unfinished write of frame 2 without completing it.
    QTest::newRow("dies while writing, no frame lines")
        << 1 << 3 << 3
        << QStringList{"Writing /o/a.0001.exr took 0.4 seconds", "Writing /o/a.0002.exr .1.3",
                       ".6.8"}
        << 1 << -1 << details(1, 1, 3);
    // Only the first movie write, the one that reaches took, counts; the next started write is
    // left unfinished.
    QTest::newRow("dies while a movie frame writes")
        << 1 << 3 << 3
        << QStringList{"Writing /o/c.mov .1.3", "Writing /o/c.mov took 1 seconds",
                       "Writing /o/c.mov .1"}
        << 1 << -1 << details(1, 1, 3);
    // Writing b.mov finishes the started a.mov, so both count at once. That gives two frames and
    // two calls but a single stage text, at 2/3.
    QTest::newRow("started file ends when another is written")
        << 1 << 3 << 3 << QStringList{"Writing /o/a.mov .1", "Writing /o/b.mov took 1 seconds"} << 2
        << -1 << details(2, 2, 3);
    // Only two stage texts are expected. The later script line does not move the stage back, and
    // the second prepare hint repeats the current text; no line counts a frame.
    QTest::newRow("stage hints") << 1 << 10 << 10
                                 << QStringList{"Loading /opt/nuke/plugins/init.tcl",
                                                "Read nuke script: /s/a.nk",
                                                "Loading plugin foo",
                                                "script a.nk again",
                                                "Starting render",
                                                "start render of shot.nk"}
                                 << 0 << -1 << QStringList{"初始化插件", "准备渲染"};
    // A prepare hint on a line that also names a script reports only the prepare stage.
    QTest::newRow("prepare beats script") << 1 << 10 << 10 << QStringList{"start render of shot.nk"}
                                          << 0 << -1 << QStringList{"准备渲染"};
    // Without an expected count the stage text has no i/n part, and the row expects one frame from
    // the three lines.
    QTest::newRow("no expected count")
        << 1 << 10 << 0 << QStringList{"Writing a", "Rendering frame 9", "Writing b"} << 1 << -1
        << QStringList{"渲染中"};
}

void TestRenderState::lines() {
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, expected);
    QFETCH(QStringList, lines);
    QFETCH(int, frames);
    QFETCH(int, calls);
    QFETCH(QStringList, stages);
    const Feed got = feed_both(first, last, expected, lines);
    // Stops here when feed_both has already failed, since its lambda cannot end this function.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(got.frames, frames);
    // One progress call per counted frame, so a batch's frame total never runs ahead.
    QCOMPARE(got.calls, calls < 0 ? frames : calls);
    QCOMPARE(got.stages, stages);
}

// Each case is a single line fed after no other output, with its expected frame count in the range
// 1..9. The rows show a Frame match needing a blank before the opening paren and a closing paren,
// and refusing a letter or underscore just before it but not a dash. A Writing match needs a blank
// after the word and a complete took N seconds ending for a numbered file.
void TestRenderState::raw_matches_regex_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("frames");
    const QList<std::pair<const char*, int>> cases = {
        {"Frame 3 (1 of 3)", 1},
        {"  frame\t3   (1\tof 3) done", 1},
        {"Frame 3(1 of 3)", 0},
        {"Frame 3 (1 of 3", 0},
        {"Frame 3 (1of 3)", 0},
        {"Frame 3 (x of 3)", 0},
        {"xFrame 3 (1 of 3)", 0},
        {"_frame 3 (1 of 3)", 0},
        {"-frame 3 (1 of 3)", 1},
        {"Frame -0 (1 of 1)", 1},
        {"Frame 99999999999 (1 of 2)", 1},
        {"Frame - 3 (1 of 3)", 0},
        {"Rendering frame 3", 1},
        {"xRendering   FRAME 0003 of 9", 1},
        {"Renderingframe 3", 0},
        {"Rendering frame -3", 0},
        {"Rendering frame x, Frame 2 (1 of 3)", 1},
        {"rendering frames 2", 0},
        {"Writing", 0},
        {"Writing ", 0},
        {"WRITING /A.0002.EXR TOOK 1 SECONDS", 1},
        {"Writing/x.0002.exr", 0},
        {"Writing_x.0002.exr", 0},
        {"rewriting /x.0002.exr", 0},
        {"Writing /x.0002.exr took", 0},
        {"Writing /x.0002.exr took a while", 0},
        {"Writing /x.0002.exr tooks 3 seconds", 0},
        {"Writing /x.0002", 0},
        {"Writing /x.0099.exr", 0}, // outside the range: a file without a number, starting
        {"Writing /x.0002.exr .1.3.6", 0},
        {"Writing .1.3.6", 0},
        {"Writing took 3 seconds", 0},
        {"Writing C:\\out\\v2\\a.0002.exr took 1 seconds", 1},
        {"Writing /x/99999999999999999999.exr", 0},
        {"Writing /x.mov took 1 seconds", 1},
        {"Loading /opt/nuke/plugins/init.tcl", 0},
        {"ERROR: Write1: Can't open /x.0002.exr", 0},
        {"", 0},
    };
    // An empty line would give an empty row name, so that row is named by a placeholder.
    for (const auto& [line, frames] : cases)
        QTest::newRow(*line ? line : "(empty line)") << QString::fromLatin1(line) << frames;
    // Non-ASCII lines that decode as they are skip the patterns whose key words they lack; a
    // letter that a case-blind pattern takes for an ASCII one must not be missed.
    const QList<std::pair<const char*, int>> utf8_cases = {
        {"Writing /镜头/a.0002.exr took 1 seconds", 1},
        {"渲染 Rendering frame 3", 1},
        {"Frame 3 (1 of 3) 完成", 1},
        {"加载 plugin 镜头", 0},
        {"读取 /镜头/a.nk", 0},
        {"读取 /镜头/a.n\u212ax", 0}, // the Kelvin sign, a word character after it
        {"读取 /镜头/a.N\u212a2 镜头", 0},
        {"\u017ftart render 镜头", 0}, // the long s
        {"进度.进度.", 0},
    };
    for (const auto& [line, frames] : utf8_cases)
        QTest::newRow(line) << QString::fromUtf8(line) << frames;
}

void TestRenderState::raw_matches_regex() {
    QFETCH(QString, line);
    QFETCH(int, frames);
    // Range 1..9 with 9 expected, so numbers 2 and 3 in the cases fall inside, and 0099 and the
    // long numbers fall outside.
    const Feed got = feed_both(1, 9, 9, {line});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(got.frames, frames);
    // After a numbered frame, with the fall-back closed, the two must agree as well.
    feed_both(1, 9, 9, {QStringLiteral("Frame 1 (1 of 9)"), line});
}

// Once rendering has started, a forced report of a lower stage keeps the rendering text and only
// takes its 12 seconds.
void TestRenderState::forced_lower_stage_keeps_base() {
    QStringList seen;
    RenderState st(FrameRange{1, 10}, 10, [&](const StageReport& r) { seen << stage_text(r); });
    st.handle_line(QStringLiteral("Rendering frame 1"));
    st.emit_stage(StageReport::at(Stage::Loading, 12), true);
    QCOMPARE(seen.last(), QStringLiteral("渲染中 · 12s"));
    // Repeats of the current text say nothing, forced or not.
    const auto before = seen.size();
    // Rendering without a time, a lower stage at 12 seconds and rendering at 12 seconds all
    // resolve to the text already shown.
    st.emit_stage(StageReport::at(Stage::Rendering));
    st.emit_stage(StageReport::at(Stage::PreparingRender, 12), true);
    st.emit_stage(StageReport::at(Stage::Rendering, 12), true);
    QCOMPARE(seen.size(), before);
}

// A failure report is final: a later watchdog pass at 30 seconds adds nothing.
void TestRenderState::failed_is_terminal() {
    QStringList seen;
    RenderState st(FrameRange{1, 10}, 10, [&](const StageReport& r) { seen << stage_text(r); });
    st.emit_stage(StageReport::failed(StageFailure::Launch), true);
    QCOMPARE(seen, QStringList{"失败 · 启动 Nuke 失败"});
    st.watchdog_pass(30.0);
    QCOMPARE(seen.size(), 1);
}

// A child that prints nothing is moved through the stages by time alone, with passes every quarter
// second from 0 to 19. The expected list puts the changes at 2, 8 and 18 seconds, each reported
// under both the old and the new stage.
void TestRenderState::watchdog_silent_child() {
    QStringList seen;
    RenderState st(FrameRange{1, 10}, 10, [&](const StageReport& r) { seen << stage_text(r); });
    st.emit_stage(StageReport::at(Stage::Launching, 0), true);
    for (double t = 0.0; t <= 19.0; t += 0.25)
        st.watchdog_pass(t);
    const QStringList expect_in_order{"启动Nuke中 · 0s",  "启动Nuke中 · 1s", "启动Nuke中 · 2s",
                                      "加载脚本 · 2s",    "加载脚本 · 8s",   "初始化插件 · 8s",
                                      "初始化插件 · 18s", "准备渲染 · 18s",  "准备渲染 · 19s"};
    // at carries the last match forward, so each wanted text must appear after the one before it.
    qsizetype at = 0;
    for (const QString& want : expect_in_order) {
        at = seen.indexOf(want, at);
        QVERIFY2(at >= 0, qPrintable(want + QStringLiteral(" missing from ") + seen.join(u'|')));
    }
    // One elapsed-time report per second, plus one per threshold; the first pass does not
    // repeat the launch's own report.
    QCOMPARE(seen.count(QStringLiteral("加载脚本 · 3s")), 1);
    QCOMPARE(seen.count(QStringLiteral("启动Nuke中 · 0s")), 1);
    // Output that has moved the stage on is never undone; rendering silences the watchdog.
    st.handle_line(QStringLiteral("Rendering frame 1"));
    const auto n = seen.size();
    st.watchdog_pass(40.0);
    QCOMPARE(seen.size(), n);
}

// Nuke's own time for a frame ("Writing ... took <t> seconds") reaches the frame it belongs to.
void TestRenderState::frame_times_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("times"); // "frame:seconds", in the order told
    // Each time goes to the frame its file names, and frame 3, which has no Writing line, gets
    // none.
    QTest::newRow("nuke") << QStringList{"Writing /o/comp.0001.exr took 0.42 seconds",
                                         "Frame 1 (1 of 3)",
                                         "Writing /o/comp.0002.exr took 12 seconds",
                                         "Frame 2 (2 of 3)", "Frame 3 (3 of 3)"}
                          << QStringList{"1:0.42", "2:12"};
    // With two writes per frame, the kept time is the one on the line that first counts the frame,
    // so b's 0.7 is not told.
    QTest::newRow("two write nodes: the line that counts the frame")
        << QStringList{"Writing /o/a.0001.exr took 0.5 seconds",
                       "Writing /o/b.0001.exr took 0.7 seconds", "Frame 1 (1 of 3)",
                       "Writing /o/a.0002.exr took 0.25 seconds", "Frame 2 (2 of 3)"}
        << QStringList{"1:0.5", "2:0.25"};
    QTest::newRow("slow frame with progress dots")
        << QStringList{"Writing /o/comp.0002.exr .1.3.6",
                       "Writing /o/comp.0002.exr took 9.5 seconds", "Frame 2 (1 of 3)"}
        << QStringList{"2:9.5"};
    // Movie writes carry no frame, so their times of 1.5 and 1 second add up to 2.5 and go to
    // frame 2 when its line arrives.
    QTest::newRow("movies: the times since the last frame go to the frame line")
        << QStringList{"Frame 1 (1 of 3)", "Writing /o/v2.mov took 1.5 seconds",
                       "Writing /o/v3.mov took 1 seconds", "Frame 2 (2 of 3)"}
        << QStringList{"2:2.5"};
    QTest::newRow("no time said") << QStringList{"Rendering frame 1", "Frame 2 (2 of 3)"}
                                  << QStringList{};
    QTest::newRow("a time not a number")
        << QStringList{"Writing /o/c.0001.exr took x seconds", "Frame 1 (1 of 3)"} << QStringList{};
    // The Writing line names frame 1, already counted by the first line, so its 3 seconds are
    // never told.
    QTest::newRow("a time for a frame already counted goes nowhere")
        << QStringList{"Frame 1 (1 of 3)", "Writing /o/c.0001.exr took 3 seconds",
                       "Frame 1 (1 of 3)", "Frame 2 (2 of 3)"}
        << QStringList{};
}

// The progress callback records each frame number, or ? for a call without one, in the same list
// as the took events, so their order can be checked.
void TestRenderState::frame_times() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, times);
    QStringList told;
    QStringList events;
    OutputFollower follower(
        FrameRange{1, 3}, 3, [](const StageReport&) {},
        [&](std::optional<int> frame) {
            events << (frame ? QString::number(*frame) : QStringLiteral("?"));
        },
        nullptr);
    follower.set_took_callback([&](int frame, double seconds) {
        told << QStringLiteral("%1:%2").arg(frame).arg(seconds);
        events << QStringLiteral("took %1").arg(frame);
    });
    // The whole output goes in as one UTF-8 chunk, and the trailing newline completes the last
    // line as well.
    follower.feed((lines.join(u'\n') + u'\n').toUtf8());
    QCOMPARE(told, times);
    // Told just before the frame's own progress call.
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events[i].startsWith(u"took "))
            QCOMPARE(events.value(i + 1), events[i].mid(5));
    }
}

// The moc include is needed because TestRenderState is declared with Q_OBJECT inside this source
// file.
MORVANE_TEST_MAIN(TestRenderState, QCoreApplication)
#include "test_render_state.moc"
