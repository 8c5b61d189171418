/*
 * Checks the script scanner's three answers (first and last frame, the ordered Write node names,
 * and one node's output path) against fixture scripts, hand-written rows and a regex Reference run
 * over thousands of seeded random scripts. The file-based calls (parse_nk, get_write_file_path)
 * and the in-memory calls (parse_nk_text, find_write_file_value) are held to the same answers, so
 * several tests clean the bytes with drop_invalid_utf8 before computing what they expect.
 * ScriptScanStream is fed the same scripts cut at every byte offset or in fixed-size pieces, and
 * what finish() or finish_node() returns must equal the whole-text answer. Timing limits on
 * unclosed blocks and multi-megabyte runs, and a bound on the stream's room(), check that no step
 * rescans text it has already passed.
 */
#include "common/test_env.h"
#include "core/platform/paths.h"
#include "core/render/nk_knobs.h"
#include "core/render/script_bytes.h"
#include "core/render/script_scanner.h"
#include "core/render/script_scanner_stream.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace morvane;

namespace {

// Built at compile time by pasting "/scanner" onto the MORVANE_TEST_DATA_DIR literal; corpus
// fixtures live here, and relative output paths in the corpus rows are resolved against it.
const QString DATA_DIR = QStringLiteral(MORVANE_TEST_DATA_DIR "/scanner");

// The scanning rules read word for word with regular expressions over decoded text: slow
// (every block is counted out on its own) but plain, so the fast scanner can be held to it.
struct Reference {
    // The decoded script; the frame knobs are searched over all of it, not just inside blocks.
    QString text;
    // One entry per Write opening, in the order the openings appear: the text after its brace up
    // to and including the brace that closes it, or the rest of the script if none does. Nested
    // openings each get their own entry, so entries can overlap.
    QStringList bodies;

    explicit Reference(const QString& t) : text(t) {
        // The \b rejects DeepWrite and _Write because a letter or underscore comes before Write;
        // Write_1 and Writer fail because no brace follows after optional white space. Case is
        // ignored, so write and WRITE open blocks too.
        static const QRegularExpression open(QStringLiteral("\\bWrite\\s*\\{"),
                                             QRegularExpression::CaseInsensitiveOption);
        auto it = open.globalMatch(text);
        while (it.hasNext()) {
            // Scanning starts just past the opening brace, which is why depth begins at 1 rather
            // than 0.
            const qsizetype start = it.next().capturedEnd();
            qsizetype i = start;
            int depth = 1;
            // Braces are counted without regard to quotes, so a "}" inside a label string closes
            // the block, as the "braces in quotes are counted" row expects.
            while (i < text.size()) {
                const QChar c = text[i++];
                if (c == u'{')
                    ++depth;
                else if (c == u'}' && --depth == 0)
                    break;
            }
            // After a break, i sits one past the closing brace, so the body keeps it; if the loop
            // ran off the end, the body is everything after the opening. Example: "Write { Write {
            // name inner } name outer }" gives " Write { name inner } name outer }" and " name
            // inner }".
            bodies.append(text.mid(start, i - start));
        }
    }

    // Each frame value is decided on its own: a first_frame knob anywhere beats frame_range for
    // the first frame, while frame_range can still supply the last. Names use a case-sensitive
    // pattern, so only a lower-case name knob counts here.
    NkInfo parse() const {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        // \s+ needs at least one blank, newline included, before the number. match() goes on to a
        // later occurrence when an earlier one has no digits, so "first_frame
        // {{parent.x}}\nfirst_frame 12" yields 12.
        static const QRegularExpression first(QStringLiteral("\\bfirst_frame\\s+(-?\\d+)"), ci);
        static const QRegularExpression last(QStringLiteral("\\blast_frame\\s+(-?\\d+)"), ci);
        // The two numbers are split by a run of blanks or by a single hyphen: "-10--2" gives -10
        // and -2, while "1- 5" fits neither form and gives no range.
        static const QRegularExpression range(
            QStringLiteral("\\bframe_range\\s+(-?\\d+)(?:\\s+|[-])(-?\\d+)"), ci);
        static const QRegularExpression name(QStringLiteral("\\bname\\s+([^\\s]+)"));
        NkInfo info;
        // Captured text is kept as written, so "0010" and "-0" come back unchanged rather than as
        // numbers.
        const auto f = first.match(text), l = last.match(text), r = range.match(text);
        if (f.hasMatch())
            info.first_frame = f.captured(1);
        else if (r.hasMatch())
            info.first_frame = r.captured(1);
        if (l.hasMatch())
            info.last_frame = l.captured(1);
        else if (r.hasMatch())
            info.last_frame = r.captured(2);
        // The first name in a body may belong to a nested block: in "Write { Write { name inner }
        // name outer }" both bodies give "inner", so the list ends up as just that name.
        for (const QString& body : bodies) {
            const auto m = name.match(body);
            // Repeats are dropped by exact comparison and the first position kept, so "a" and "A"
            // are both listed. The value is every non-blank character after the knob, so "Write
            // {name tail}rest" yields "tail}" because the body ends just after that brace.
            if (m.hasMatch() && !info.write_nodes.contains(m.captured(1)))
                info.write_nodes.append(m.captured(1));
        }
        return info;
    }

    // Names as the output-path lookup sees them (letter case of the knob ignored).
    QStringList file_names() const {
        QStringList names;
        for (const QString& body : bodies) {
            const auto m = name_ci().match(body);
            if (m.hasMatch())
                names.append(m.captured(1));
        }
        return names;
    }

    // Only the first body whose first name-like knob equals node exactly decides: if that body has
    // no file knob the answer is none, even when a later block of the same name has one.
    std::optional<QString> file_value(const QString& node) const {
        // The value is a non-empty double-quoted string, a non-empty single-quoted string, or a
        // bare run ending at white space or a closing brace, and the captured value keeps its
        // quotes. A lone opening quote fails the quoted forms and becomes part of a bare value; an
        // empty pair of quotes is taken by the bare form as two quote characters.
        static const QRegularExpression file(
            QStringLiteral("\\bfile\\s+((?:\"[^\"]+\"|'[^']+'|[^\\s}]+))"),
            QRegularExpression::CaseInsensitiveOption);
        for (const QString& body : bodies) {
            const auto m = name_ci().match(body);
            if (!m.hasMatch() || m.captured(1) != node)
                continue;
            const auto v = file.match(body);
            return v.hasMatch() ? std::optional<QString>(v.captured(1)) : std::nullopt;
        }
        return std::nullopt;
    }

    // A function-local static, so file_names and file_value share one compiled pattern.
    static const QRegularExpression& name_ci() {
        static const QRegularExpression re(QStringLiteral("\\bname\\s+([^\\s]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
        return re;
    }
};

// Writes the bytes exactly as given, invalid UTF-8 included, and returns the full path. qFatal
// stops the whole run on a short write, since every later check would read a broken fixture.
QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write test fixture %s", qPrintable(path));
    return path;
}

} // namespace

// Script scanner: frame range, Write node names and output paths read from script text.
class TestScriptScanner : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs each *_data slot before the slot of the same name, and each row's columns reach
    // it through QFETCH.
    void corpus_data();
    void corpus();
    void frame_range_data();
    void frame_range();
    void write_names_data();
    void write_names();
    void output_path_data();
    void output_path();
    void invalid_utf8_data();
    void invalid_utf8();
    void unreadable_script();
    void large_script_read_whole();
    void large_script_file_untouched();
    void write_block_at_every_offset();
    void matches_reference_on_random_scripts();
    void unclosed_blocks_scan_in_linear_time();
    void streamed_scan_matches_whole_text_data();
    void streamed_scan_matches_whole_text();
    void streamed_scan_matches_whole_text_on_random_scripts();
    void streamed_scan_keeps_a_bounded_window();
    void streamed_scan_of_long_runs_in_linear_time();
    void root_views_data();
    void root_views();
};

// Each row names a fixture file, the frame strings expected from it, its Write names in order, and
// one expected output per name.
void TestScriptScanner::corpus_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("outputs"); // one per name; empty when the node has none

    // The fixture file name doubles as the row name shown in test output.
    const auto row = [](const char* file, const char* first, const char* last,
                        const QStringList& names, const QStringList& outputs) {
        QTest::newRow(file) << QString::fromLatin1(file) << QString::fromLatin1(first)
                            << QString::fromLatin1(last) << names << outputs;
    };
    row("adc_cwd_path.nk", "1", "100", {"Write1"}, {"output_####.exr"});
    row("adc_frame.nk", "1", "100", {"Write1"}, {"ColorBars.png"});
    // A fixture with no Write block: both lists are empty and only the NoSuchNode lookup runs.
    row("adc_group_read.nk", "1", "100", {}, {});
    row("adc_multi_load_save.nk", "1", "5", {"Write1", "Write2", "Write3"},
        {"output/output_####.png", "more_output_####.exr", "third_output_####.png"});
    row("cgru_a_shot_02.nk", "19", "144", {"Write1"},
        {"/data/cgru/rules_root/CG_PROJECT/SCENES/A_SCENE/A_SHOT_02/RESULT/JPG/v001/"
         "A_SHOT_02.####.jpg"});
    // An empty last frame means no last-frame value is expected from this fixture.
    row("cgru_encode.nk", "1", "", {"Write1"}, {"file.mov"});
    row("cgru_scene.nk", "1", "11", {"heavy", "Write1", "key", "back", "final", "preview"},
        {"render/heavy.%04d.jpg", "render/preview.####.jpg", "render/key.####.exr",
         "render/back.####.exr", "render/final.####.exr", "render/preview.####.jpg"});
    row("cgru_scene_stereo.nk", "1", "11", {"key", "back", "final", "preview"},
        {"render/key_%v.%04d.exr", "render/back_%v.%04d.exr", "render/final_%v.%04d.exr",
         "render/preview_%v.%04d.jpg"});
    // The backslashed brackets are expected back exactly as written, with no expression evaluated.
    row("cgru_template.nk", "1", "", {"w_dpx", "w_jpg", "w_tif"},
        {"RESULT/DPX/\\[value ctrl.shot]_\\[value ctrl.v3p]/"
         "\\[value ctrl.shot]_\\[value ctrl.v3p].####.dpx",
         "RESULT/JPG/\\[value ctrl.shot]_\\[value ctrl.v3p]/"
         "\\[value ctrl.shot]_\\[value ctrl.v3p].####.jpg",
         "RESULT/TIF/\\[value ctrl.shot]_\\[value ctrl.v3p]/"
         "\\[value ctrl.shot]_\\[value ctrl.v3p].####.tif"});
    row("cryptomatte_example.nk", "1", "", {}, {});
    row("minami_comp.nk", "1", "180", {"Write1"},
        {"C:/Users/minami/Desktop/stroke-challenge/render/render.gif"});
    row("nst_ssmesh_demo.nk", "64", "", {}, {});
    // The empty output means the lookup must return an empty string for this node.
    row("nst_uveditor_demo.nk", "1001", "1050", {"Write1"}, {""});
}

void TestScriptScanner::corpus() {
    QFETCH(QString, file);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QStringList, names);
    QFETCH(QStringList, outputs);

    const QString path = DATA_DIR + u'/' + file;
    QVERIFY(QFileInfo(path).isFile());
    const NkInfo info = parse_nk(path);
    QCOMPARE(info.first_frame, first);
    QCOMPARE(info.last_frame, last);
    QCOMPARE(info.write_nodes, names);

    // outputs runs parallel to names, so index i pairs a node with the path its lookup must give.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& out = outputs[i];
        QString expected;
        // Absolute values on the current platform are only normalized; relative ones are resolved
        // against the fixture folder. Example: "output_####.exr" becomes normalize_path(DATA_DIR +
        // "/output_####.exr").
        if (!out.isEmpty())
            expected = is_absolute_path(out, current_platform())
                           ? normalize_path(out)
                           : normalize_path(DATA_DIR + u'/' + out);
        QCOMPARE(get_write_file_path(path, names[i]), expected);
    }
    // A name with no Write block must give an empty string, not an error.
    QCOMPARE(get_write_file_path(path, QStringLiteral("NoSuchNode")), QString());
}

void TestScriptScanner::frame_range_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    QTest::newRow("root knobs") << QByteArray("Root {\n first_frame 1001\n last_frame 1100\n}\n")
                                << "1001"
                                << "1100";
    QTest::newRow("capitals") << QByteArray("Root {\n FIRST_FRAME 7\n Last_Frame 9\n}") << "7"
                              << "9";
    QTest::newRow("range with hyphen") << QByteArray("Viewer {\n frame_range 1-50\n}") << "1"
                                       << "50";
    QTest::newRow("range with blanks") << QByteArray("Viewer { frame_range 10 20 }") << "10"
                                       << "20";
    QTest::newRow("range across lines") << QByteArray("FRAME_RANGE\n 3\n\t4") << "3"
                                        << "4";
    // With no frame knob at all, the first frame falls back to "1" and the last stays empty.
    QTest::newRow("nothing declared") << QByteArray("Root {\n name x\n}") << "1"
                                      << "";
    QTest::newRow("empty script") << QByteArray() << "1"
                                  << "";
    // first_frame supplies -5 while frame_range still supplies the last frame, 20.
    QTest::newRow("decided independently")
        << QByteArray("first_frame -5\nframe_range 1 20\n") << "-5"
        << "20";
    QTest::newRow("last from its knob, first from range")
        << QByteArray("frame_range 2-8\nlast_frame 30\n") << "2"
        << "30";
    // The first occurrence anywhere wins, even inside a node other than Root.
    QTest::newRow("first match anywhere wins")
        << QByteArray("FrameHold { first_frame 64 }\nRoot { first_frame 1 last_frame 9 }") << "64"
        << "9";
    // A knob whose value is an expression is passed over in favour of a later numeric one.
    QTest::newRow("expression skipped for a later number")
        << QByteArray("first_frame {{parent.x}}\nfirst_frame 12\n") << "12"
        << "";
    QTest::newRow("text kept as written") << QByteArray("first_frame 0010 last_frame -0") << "0010"
                                          << "-0";
    QTest::newRow("negative range ends") << QByteArray("frame_range -10--2") << "-10"
                                         << "-2";
    // A hyphen followed by a blank breaks the range, so no last frame is taken from it.
    QTest::newRow("hyphen then blank is no range") << QByteArray("frame_range 1- 5") << "1"
                                                   << "";
    // Each knob glued to a preceding letter or underscore is ignored, leaving only the defaults.
    QTest::newRow("needs a word boundary")
        << QByteArray("my_first_frame 5 xlast_frame 6 _frame_range 1 2") << "1"
        << "";
    // "first_frame5" has no blank and is ignored; the newline in "last_frame\n8" counts as one, so
    // 8 is taken.
    QTest::newRow("needs a blank after the knob") << QByteArray("first_frame5 last_frame\n8") << "1"
                                                  << "8";
    // Template placeholders are not digits, so both frames keep their defaults.
    QTest::newRow("template values are not numbers")
        << QByteArray("first_frame @(frame_first)d\nlast_frame @(frame_last)d\n") << "1"
        << "";
}

void TestScriptScanner::frame_range() {
    QFETCH(QByteArray, script);
    QFETCH(QString, first);
    QFETCH(QString, last);
    // The raw bytes go straight to parse_nk_text; no file is written.
    const NkInfo info = parse_nk_text(script);
    QCOMPARE(info.first_frame, first);
    QCOMPARE(info.last_frame, last);
}

void TestScriptScanner::write_names_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("two writes") << QByteArray("Write {\n name Write_EXR\n}\nWrite {\n"
                                              " file a.jpg\n name Write_JPG\n}\n")
                                << QStringList{"Write_EXR", "Write_JPG"};
    // Only the lower-case name knob names a block for this list, so "Name Big" leaves it empty.
    QTest::newRow("capital Name knob only") << QByteArray("Write {\n Name Big\n}") << QStringList{};
    // The case-sensitive name search skips "Name final" inside the label and reaches W1.
    QTest::newRow("Name text before the name knob")
        << QByteArray("Write {\n label \"Name final\"\n name W1\n}") << QStringList{"W1"};
    QTest::newRow("repeats dropped") << QByteArray("Write { name A }\nWrite { name B }\n"
                                                   "Write { name A }")
                                     << QStringList{"A", "B"};
    QTest::newRow("letter case of names kept apart")
        << QByteArray("Write { name a }\nWrite { name A }") << QStringList{"a", "A"};
    // Write is matched in any case, and its brace may follow at once or on the next line.
    QTest::newRow("lower-case write and no blank")
        << QByteArray("write{name w }\nWRITE\n{name W\n}") << QStringList{"w", "W"};
    // Other node classes whose names start with or contain Write are not Write blocks, and a Group
    // named Write opens nothing.
    QTest::newRow("other node classes")
        << QByteArray("WriteGeo { name g }\nDeepWrite { name d }\nWrite_1 { name x }\n"
                      "Writer { name y }\nGroup { name Write }")
        << QStringList{};
    QTest::newRow("knob without name after it")
        << QByteArray("Write { xpos 1 }\nnode_name q") << QStringList{};
    QTest::newRow("name outside the block is not taken")
        << QByteArray("Write { xpos 1 }\nBlur { name Blur1 }") << QStringList{};
    // An unclosed block runs through later nodes to the end, so a name after them still belongs to
    // it.
    QTest::newRow("unclosed block runs to the end")
        << QByteArray("Write {\n xpos 1\nBlur {\n}\n name Late\n") << QStringList{"Late"};
    QTest::newRow("nested write takes the inner name first")
        << QByteArray("Write { Write { name inner } name outer }") << QStringList{"inner"};
    // The quoted brace closes the block, leaving the later name outside it.
    QTest::newRow("braces in quotes are counted")
        << QByteArray("Write { label \"}\" }\nname after") << QStringList{};
    QTest::newRow("value stops at the closing brace")
        << QByteArray("Write {name tail}rest\n}") << QStringList{"tail}"};
    // The inner braces balance, so the block goes on and the value runs to the next blank.
    QTest::newRow("value runs past inner braces")
        << QByteArray("Write { name a{b}c }") << QStringList{"a{b}c"};
    QTest::newRow("non-ASCII name")
        << QByteArray("Write { name 输出_1 }") << QStringList{QStringLiteral("输出_1")};
    QTest::newRow("empty script") << QByteArray() << QStringList{};
    // A Root name and a Blur name are not Write names.
    QTest::newRow("no writes") << QByteArray("Root {\n name /a/b.nk\n}\nBlur { name B }")
                               << QStringList{};
}

void TestScriptScanner::write_names() {
    QFETCH(QByteArray, script);
    QFETCH(QStringList, names);
    QCOMPARE(parse_nk_text(script).write_nodes, names);
}

void TestScriptScanner::output_path_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("node");
    // Also the node's own name in most rows; "final\"" tests a name read from label text.
    QTest::addColumn<QString>("expected"); // relative to the script's folder; empty: none

    QTest::newRow("file before name") << QByteArray("Write {\n file render/a.####.exr\n"
                                                    " name W\n}")
                                      << "W"
                                      << "render/a.####.exr";
    QTest::newRow("double quotes") << QByteArray("Write { name W\n file \"out dir/a.exr\" }") << "W"
                                   << "out dir/a.exr";
    QTest::newRow("single quotes") << QByteArray("Write { name W file 'sub/b.exr' }") << "W"
                                   << "sub/b.exr";
    // With no closing quote the bare form takes the value, opening quote included.
    QTest::newRow("quote at one end kept") << QByteArray("Write { name W file \"c.exr }") << "W"
                                           << "\"c.exr";
    QTest::newRow("value stops at brace") << QByteArray("Write { name W file d.exr}") << "W"
                                          << "d.exr";
    // Dot segments are folded by path normalization when the result is built.
    QTest::newRow("dot segments folded") << QByteArray("Write { name W file ./x/../e.exr }") << "W"
                                         << "e.exr";
    // The output lookup, unlike the names list, matches Name and FILE in any case.
    QTest::newRow("capital knobs accepted") << QByteArray("Write { Name W FILE f.exr }") << "W"
                                            << "f.exr";
    // The lookup takes the block's first name-like knob in any case, which is the label's "Name
    // final", so W1 does not match.
    QTest::newRow("Name text decides the block's name")
        << QByteArray("Write { label \"Name final\" name W1 file g.exr }") << "W1"
        << "";
    // The same script looked up by the label-derived name final" finds g.exr.
    QTest::newRow("Name text as the looked-up name")
        << QByteArray("Write { label \"Name final\" name W1 file g.exr }") << "final\""
        << "g.exr";
    QTest::newRow("first of two same-named blocks")
        << QByteArray("Write { name W file first.exr }\nWrite { name W file second.exr }") << "W"
        << "first.exr";
    // The first block named W decides even without a file knob; the later block is never
    // consulted.
    QTest::newRow("first same-named block without file")
        << QByteArray("Write { name W }\nWrite { name W file second.exr }") << "W"
        << "";
    QTest::newRow("file of a later node not taken")
        << QByteArray("Write { name W }\nRead { file r.exr }") << "W"
        << "";
    QTest::newRow("unclosed block searched to the end")
        << QByteArray("Write {\n name W\nBlur {\n}\n file late.exr\n") << "W"
        << "late.exr";
    QTest::newRow("node name compared exactly") << QByteArray("Write { name W file a.exr }") << "w"
                                                << "";
    // An empty quoted value gives no path at all.
    QTest::newRow("empty quoted value names nothing")
        << QByteArray("Write { name W file \"\" }") << "W"
        << "";
    // The quotes are stripped and the bracketed expression is kept as text.
    QTest::newRow("expression without brace closing")
        << QByteArray("Write { name W file \"[value root.name]\" }") << "W"
        << "[value root.name]";
    QTest::newRow("frame patterns stay") << QByteArray("Write { name W file a.%04d.exr }") << "W"
                                         << "a.%04d.exr";
    // Both the braced and the bare variable forms are expanded from the environment output_path
    // sets up.
    QTest::newRow("environment variables expanded")
        << QByteArray("Write { name W file \"${MORVANE_TEST_SUB}/$MORVANE_TEST_SUB/a.exr\" }")
        << "W"
        << "sub/sub/a.exr";
    QTest::newRow("unset variable stays")
        << QByteArray("Write { name W file $MORVANE_TEST_UNSET/a.exr }") << "W"
        << "$MORVANE_TEST_UNSET/a.exr";
    // An empty node name matches no block.
    QTest::newRow("empty node name") << QByteArray("Write { name W file a.exr }") << ""
                                     << "";
}

void TestScriptScanner::output_path() {
    QFETCH(QByteArray, script);
    QFETCH(QString, node);
    QFETCH(QString, expected);

    // Set on every row so the expansion rows see a known value, and the unset one is removed in
    // case the environment has it.
    qputenv("MORVANE_TEST_SUB", "sub");
    qunsetenv("MORVANE_TEST_UNSET");
    // A fresh folder per row; relative values resolve against it because the script is written
    // there as shot.nk.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = write_file(dir, QStringLiteral("shot.nk"), script);
    // The expected path is made absolute against the script's folder and normalized, the same form
    // the lookup returns.
    const QString want =
        expected.isEmpty() ? QString() : normalize_path(dir.path() + u'/' + expected);
    QCOMPARE(get_write_file_path(path, node), want);
}

void TestScriptScanner::invalid_utf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("kept");

    // Each invalid sequence is removed whole, with nothing put in its place, while valid sequences
    // around it are kept byte for byte.
    QTest::newRow("valid kept") << QByteArray("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xAC")
                                << QByteArray("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xAC");
    QTest::newRow("stray bytes") << QByteArray("na\xFFme\x80") << QByteArray("name");
    // An incomplete sequence followed by a complete one loses only the incomplete bytes.
    QTest::newRow("cut sequence") << QByteArray("a\xE2\x82\xE2\x82\xAC")
                                  << QByteArray("a\xE2\x82\xAC");
    QTest::newRow("overlong") << QByteArray("\xC0\xAFx\xE0\x80\xAFy") << QByteArray("xy");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80z") << QByteArray("z");
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80q") << QByteArray("q");
    QTest::newRow("cut at the end") << QByteArray("abcdefgh\xF0\x9F\x8E") << QByteArray("abcdefgh");
}

void TestScriptScanner::invalid_utf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, kept);
    QCOMPARE(drop_invalid_utf8(bytes), kept);

    // Dropped bytes do not separate the text around them.
    QTemporaryDir dir;
    // Once the stray bytes are removed this reads first_frame 12 and name W, so cleaning happens
    // before scanning, not as a separator.
    const QString path = write_file(dir, QStringLiteral("bad.nk"),
                                    "first_fr\xFF"
                                    "ame 1\xC0"
                                    "2\nWrite { na\xFEme W\xE2\x82 }");
    const NkInfo info = parse_nk(path);
    QCOMPARE(info.first_frame, QStringLiteral("12"));
    QCOMPARE(info.write_nodes, QStringList{"W"});
}

void TestScriptScanner::unreadable_script() {
    QTemporaryDir dir;
    // The defaults returned when nothing can be read: first frame "1", empty last frame, no names.
    const NkInfo defaults{QStringLiteral("1"), QString(), {}};
    QCOMPARE(parse_nk(dir.filePath(QStringLiteral("missing.nk"))), defaults);
    // A folder path and an empty path fall back to the same defaults as a missing file.
    QCOMPARE(parse_nk(dir.path()), defaults);
    QCOMPARE(parse_nk(QString()), defaults);
    QCOMPARE(get_write_file_path(dir.filePath(QStringLiteral("missing.nk")), "W"), QString());
    QCOMPARE(get_write_file_path(dir.path(), "W"), QString());
    QCOMPARE(get_write_file_path(QString(), "W"), QString());
}

void TestScriptScanner::large_script_read_whole() {
    // Large scripts take their own reading path; invalid bytes spread over the whole file must
    // still be dropped without a seam, and the last byte must still be seen.
    QByteArray script = "Root { last_frame 2\xFF"
                        "0 }\n";
    const QByteArray filler = "Blur {\n size {{curve x1 2 x2\xC3 4}}\n name B\n}\n";
    // The filler repeats, each copy with a stray byte, until the script passes 12 MiB.
    while (script.size() < 12 * 1024 * 1024)
        script += filler;
    // The Write block and first_frame sit at the very end with no trailing newline, so the final
    // byte must be scanned.
    script += "Write {\n file o\xE2\x82ut.exr\n name W\xF0\x9F\x8E\xAC\n}\nfirst_frame 7";
    QTemporaryDir dir;
    const QString path = write_file(dir, QStringLiteral("large.nk"), script);

    const NkInfo info = parse_nk(path);
    // The file path and the in-memory call on cleaned bytes must agree on every field.
    QCOMPARE(info, parse_nk_text(drop_invalid_utf8(script)));
    QCOMPARE(info.first_frame, QStringLiteral("7"));
    // "2", a stray byte, then "0" must read as 20 with no break where the byte was.
    QCOMPARE(info.last_frame, QStringLiteral("20"));
    // The complete four-byte sequence in the name survives while the cut one in the file value is
    // dropped, leaving out.exr.
    QCOMPARE(info.write_nodes, QStringList{QStringLiteral("W\U0001F3AC")});
    QCOMPARE(get_write_file_path(path, QStringLiteral("W\U0001F3AC")),
             normalize_path(dir.filePath(QStringLiteral("out.exr"))));
}

void TestScriptScanner::large_script_file_untouched() {
    // Invalid bytes are dropped from the scanner's copy of a large script, never from the file.
    QByteArray script = "Root { last_frame 2\xFF"
                        "0 }\n";
    while (script.size() < 12 * 1024 * 1024)
        script += "Blur {\n size {{curve x1 2\xC3 4}}\n name B\n}\n";
    QTemporaryDir dir;
    const QString path = write_file(dir, QStringLiteral("large.nk"), script);
    QCOMPARE(parse_nk(path).last_frame, QStringLiteral("20"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file on disk must still hold the original bytes, stray ones included.
    QVERIFY(f.readAll() == script);
}

void TestScriptScanner::write_block_at_every_offset() {
    // The block search takes the text in chunks: a Write opening, its white space and its
    // closing brace may fall anywhere across them, amid dense braces.
    const QList<QByteArray> gaps = {"", " ", "\t\r\n\v\f ", "          "};
    // pad moves every later piece by one more byte per round, so each opening, gap and closing
    // brace lands at every offset from 0 to 69.
    for (int pad = 0; pad < 70; ++pad) {
        for (const QByteArray& gap : gaps) {
            // The first block closes at its first " }", so "{}}{ name X }" lies outside any Write
            // and X must not be listed; "{{}" in the last block nests and closes before name Y.
            const QByteArray text = "{{x1 x2} {x3}}" + QByteArray(pad, 'e') + " wRiTe" + gap +
                                    "{ name W" + QByteArray::number(pad) + " }{}}{ name X }" +
                                    QByteArray(pad, '}') + " Write" + gap + "{{} name Y }";
            // Example at pad 0: the text begins "{{x1 x2} {x3}} wRiTe{ name W0 }", so the expected
            // list is W0 then Y.
            const QStringList want = {QStringLiteral("W%1").arg(pad), QStringLiteral("Y")};
            QVERIFY2(parse_nk_text(text).write_nodes == want, text.constData());
        }
    }
}

void TestScriptScanner::matches_reference_on_random_scripts() {
    // Scripts built from the pieces the rules react to, so that blocks nest, overlap, stay
    // open, and knobs sit at every boundary.
    const QStringList pieces = {
        "Write", "write", "WRITE", "DeepWrite", "Write_1", " ", " ", "\n", "\t", "{", "{", "}", "}",
        "name", "Name", "NAME", "file", "FILE", "\"", "'", "first_frame", "FIRST_FRAME",
        "last_frame", "frame_range", "-", "1", "20", "007", "x", "_", "a.exr", "é", "中", "$", "#",
        // Whole knobs, so that named blocks with file values come up often.
        "Write {", "write{", " name x ", "\nname x", " Name x", " file ", "\nfile a.exr", "file \"",
        "file '", "\"\"", "''", " }"};
    // A fixed seed makes every round, and any failing script, repeatable.
    QRandomGenerator rng(20240611);
    for (int round = 0; round < 8000; ++round) {
        QString text;
        // Between 0 and 59 pieces, so empty scripts come up too.
        const int count = int(rng.bounded(60));
        for (int i = 0; i < count; ++i)
            text += pieces[rng.bounded(int(pieces.size()))];
        const QByteArray bytes = text.toUtf8();
        const Reference ref(text);
        const NkInfo want = ref.parse();
        const NkInfo got = parse_nk_text(bytes);
        // Whole results are compared first, then field by field, so a failure shows which field
        // differs.
        if (got != want) {
            qWarning() << "script:" << text;
            QCOMPARE(got.first_frame, want.first_frame);
            QCOMPARE(got.last_frame, want.last_frame);
            QCOMPARE(got.write_nodes, want.write_nodes);
        }
        // Names from the reference's case-insensitive lookup, plus "x", which often names no block
        // or several.
        QStringList names = ref.file_names();
        names.append(QStringLiteral("x"));
        for (const QString& node : names) {
            // Both sides return the raw value with any quotes still on it, as the reference
            // captures it.
            const std::optional<QString> got_value = find_write_file_value(bytes, node);
            const std::optional<QString> want_value = ref.file_value(node);
            if (got_value != want_value) {
                qWarning() << "script:" << text << "node:" << node;
                QCOMPARE(got_value.value_or("<none>"), want_value.value_or("<none>"));
            }
        }
    }
}

void TestScriptScanner::unclosed_blocks_scan_in_linear_time() {
    // Every block stays open to the end, so each body is the rest of the script. Counted out
    // one by one that is ~10^11 steps; the scan must stay a single walk over the text.
    constexpr int blocks = 150000;
    // Alternating openings leave every block open; the lower-case ones add a quoted brace that
    // raises the depth further, since quotes do not hide braces.
    QByteArray script = "Root { first_frame 3 }\n";
    for (int i = 0; i < blocks; ++i)
        script += (i % 2) ? "Write {\n" : "write { label \"{\"\n";
    // Name and file lie in every one of the 150000 bodies, so Last is the only name listed and the
    // file value's braces stay in the path.
    script += " name Last\n file \"out/{a}.exr\"\n";
    QTemporaryDir dir;
    const QString path = write_file(dir, QStringLiteral("hostile.nk"), script);

    QElapsedTimer timer;
    timer.start();
    const NkInfo info = parse_nk(path);
    const QString out = get_write_file_path(path, QStringLiteral("Last"));
    // Both calls are timed together against one limit.
    const qint64 ms = timer.elapsed();

    QCOMPARE(info.first_frame, QStringLiteral("3"));
    QCOMPARE(info.write_nodes, QStringList{"Last"});
    // Quotes are stripped and the braces kept inside the resolved path.
    QCOMPARE(out, normalize_path(dir.path() + QStringLiteral("/out/{a}.exr")));
    QVERIFY2(ms < 20000, qPrintable(QStringLiteral("scan took %1 ms").arg(ms)));
}

namespace {

// The script fed to the scanner in pieces of `piece` bytes (larger ones where a match waits
// for more text).
NkInfo streamed(const QByteArray& script, std::size_t piece) {
    ScriptScanStream scan(piece);
    scan.feed(script);
    // finish() returns the frame range and names gathered from everything fed so far.
    return scan.finish();
}

// The script given to the scanner as two pieces cut at `cut`.
NkInfo streamed_cut(const QByteArray& script, qsizetype cut) {
    ScriptScanStream scan(std::size_t(1) << 20);
    scan.feed(script.first(cut));
    scan.feed(script.sliced(cut));
    return scan.finish();
}

// What the output lookup reads for `node` from the script given in two pieces cut at `cut`
// (or in pieces of `piece` bytes when `cut` is negative), set beside what it reads from the
// whole text; empty when both agree.
QString node_mismatch(const QByteArray& script, const QString& node, qsizetype cut,
                      std::size_t piece = 1 << 20) {
    ScriptScanStream scan(node, true, piece);
    if (cut >= 0) {
        scan.feed(script.first(cut));
        // Once done() reports that the answer is known, the second half is not fed, so early
        // stopping must still give the whole-text answer.
        if (!scan.done())
            scan.feed(script.sliced(cut));
    } else {
        scan.feed(script);
    }
    const ScriptScanStream::NodeKnobs got = scan.finish_node();
    // The expected values come from the whole-text functions applied to the cleaned script.
    const QByteArray text = drop_invalid_utf8(script);
    const std::optional<QString> file = find_write_file_value(text, node);
    const bool disabled = is_write_disabled(text, node);
    const QStringList views = find_root_views(text);
    // The node counts as disabled only if it has a disable knob and disable_value_set accepts that
    // value.
    const bool got_disabled = got.disable && disable_value_set(*got.disable);
    // File value, disabled state and root views must all agree; otherwise a message lists each
    // side.
    if (got.file == file && got_disabled == disabled && got.views == views)
        return QString();
    return QStringLiteral("node %1, cut %2, piece %3: file %4 (want %5), disabled %6 (want %7), "
                          "views %8 (want %9)")
        .arg(node)
        .arg(cut)
        .arg(piece)
        .arg(got.file.value_or("<none>"), file.value_or("<none>"))
        .arg(got_disabled)
        .arg(disabled)
        .arg(got.views.join(u','), views.join(u','));
}

} // namespace

void TestScriptScanner::streamed_scan_matches_whole_text_data() {
    QTest::addColumn<QByteArray>("script");
    const QByteArray spaces(300, ' ');
    QTest::newRow("root range and a write")
        << QByteArray("Root {\n inputs 0\n first_frame 1001\n last_frame 1100\n}\n"
                      "Write {\n file out.####.exr\n name Write1\n}\n");
    // 300-space runs exceed every piece size used below, so matches must wait across several
    // pieces.
    QTest::newRow("white space runs longer than a piece")
        << "Root { first_frame" + spaces + "-12 last_frame\t\n" + spaces + "34 }\nwRiTe" + spaces +
               "{ name" + spaces + "Long_" + QByteArray(500, 'x') + "\n}";
    QTest::newRow("numbers and names longer than a piece")
        << "first_frame " + QByteArray(400, '7') + " Write { name " + QByteArray(400, 'n') +
               " }\nlast_frame -" + QByteArray(400, '9');
    QTest::newRow("frame range forms")
        << QByteArray("Viewer { frame_range 1001-1100 }\nfirst_frame x\nframe_range 3 9\n");
    QTest::newRow("frame range with spaces and negatives")
        << QByteArray("Viewer {\n frame_range -5 \n\t 20\n last_frame 7x\n}");
    QTest::newRow("keywords that do not match")
        << QByteArray("xfirst_frame 3 first_frame- first_frame\n-\nlast_framex 2 frame_range 4 "
                      "Writer { name No } _Write { name No2 } DeepWrite{name No3}");
    QTest::newRow("nested and unclosed blocks")
        << QByteArray("Write { name Outer Write { name Inner } {x} } Write{{Write {\n name Deep\n "
                      "Write { } name After");
    QTest::newRow("name cut by the closing brace")
        << QByteArray("Write {name Cut}}x Write { {a} name B}{c}} Write {name }} name Shared");
    QTest::newRow("blocks without names")
        << QByteArray("Write { } Write { file a.exr }\nname Later\nWrite {\n}\nname ");
    QTest::newRow("repeated names")
        << QByteArray("Write { name A } Write { name B } Write { name A } write{name B}");
    // 200 copies of an unclosed pair of openings, one with a quoted brace, so many blocks are
    // still open when Last arrives.
    QTest::newRow("many unclosed blocks")
        << QByteArray("Root { first_frame 3 }\n") +
               QByteArray("Write {\n write { label \"{\"\n").repeated(200) + " name Last\n";
    // Stray bytes fall inside keywords and names, and the script ends on an incomplete sequence.
    QTest::newRow("invalid bytes in keywords and names")
        << QByteArray("first_fr\xFF"
                      "ame 1\xC0"
                      "2\nWri\x80te { na\xFEme W\xE2\x82 }\nWrite { name N\xE4\xB8\xAD\xFF\xC3"
                      "\xA9\xF0\x9F\x8E\xAC }\nlast_frame 9\xF0\x9F\x8E");
    QTest::newRow("sequences cut at every place")
        << QByteArray("Write { name \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xAC\xE4\xB8\xF0\x9F\xC3"
                      "x\xF4\x90\x80\x80y }\nfirst_frame 1\xED\xA0\x80"
                      "2 last_frame 5\xC3");
    QTest::newRow("root views and knobs of the node")
        << "Root {\n inputs 0\n views {{left \"\"} {right \"#00ff00\"}}\n format " + spaces +
               "{x}\n}\nWrite {\n disable \"true\"\n file \"a b.exr\"\n name W\n}\nWRITE{FILE "
               "'c.exr' DISABLE 0 NAME W2 views {x}}\nroot { views {no} }\nRoot {views {no}}";
    QTest::newRow("quoted views, node named before its block closes")
        << QByteArray("x Root\t{ views \"main #ff0000\\nhero #00ff00\" {a {b}} }\nWrite { name W "
                      "{file {x}} file \"late.exr\" }\nWrite { Name W file other.exr }");
}

void TestScriptScanner::streamed_scan_matches_whole_text() {
    // A script read piece by piece must give what its whole text gives, wherever a piece ends:
    // inside a keyword, a white space run, a number, a name, a UTF-8 sequence.
    QFETCH(QByteArray, script);
    const NkInfo want = parse_nk_text(drop_invalid_utf8(script));
    // The cut runs from 0 to the full size inclusive, so an empty first piece and an empty second
    // piece are both tried.
    for (qsizetype cut = 0; cut <= script.size(); ++cut) {
        const NkInfo got = streamed_cut(script, cut);
        QVERIFY2(got == want,
                 qPrintable(QStringLiteral("cut at %1: %2 %3 [%4]")
                                .arg(cut)
                                .arg(got.first_frame, got.last_frame, got.write_nodes.join(u','))));
    }
    // Small piece sizes, down to one byte, split every keyword and sequence many times.
    for (const std::size_t piece : {1, 2, 3, 5, 8, 13, 64, 100})
        QCOMPARE(streamed(script, piece), want);

    // The output lookup, which stops reading once it knows its answer.
    QStringList nodes = want.write_nodes;
    // W and W2 are named in the knob rows and Nope in none, so missing nodes are looked up too.
    nodes << QStringLiteral("W") << QStringLiteral("W2") << QStringLiteral("Nope");
    for (const QString& node : nodes) {
        for (qsizetype cut = 0; cut <= script.size(); ++cut) {
            const QString mismatch = node_mismatch(script, node, cut);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        }
        for (const std::size_t piece : {1, 3, 8, 64}) {
            const QString mismatch = node_mismatch(script, node, -1, piece);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        }
    }

    QTemporaryDir dir;
    const QString path = write_file(dir, QStringLiteral("pieces.nk"), script);
    // Reading from the file must give the same answer with the extra argument 7 as without it.
    QCOMPARE(parse_nk(path, 7), want);
    QCOMPARE(parse_nk(path), want);
}

void TestScriptScanner::streamed_scan_matches_whole_text_on_random_scripts() {
    const QList<QByteArray> pieces = {
        // What the frame range and the node names are made of, bytes that are not UTF-8 and
        // sequences cut short among them.
        "Write", "write", "WRITE", " ", " ", "\n", "\t", "{", "{", "}", "}", "name", "Name",
        "first_frame", "last_frame", "frame_range", "-", "1", "20", "x", "_", "\xC3\xA9",
        "\xE4\xB8\xAD", "\xFF", "\xE4\xB8", "\xF0\x9F\x8E\xAC", "Write {", " name x ", " }",
        // What the output lookup reads.
        "Root", "Root {", "views", " views {a b}", "file", " file a.exr", "\"", "'", "disable",
        " disable true", "W", "NAME"};
    // Fixed seed, so a failing script and piece size can be run again.
    QRandomGenerator rng(77);
    for (int round = 0; round < 3000; ++round) {
        QByteArray script;
        const int count = int(rng.bounded(60));
        for (int i = 0; i < count; ++i)
            script += pieces[rng.bounded(int(pieces.size()))];
        const NkInfo want = parse_nk_text(drop_invalid_utf8(script));
        // Piece sizes from 1 to 16 bytes.
        const std::size_t piece = 1 + rng.bounded(16);
        const NkInfo got = streamed(script, piece);
        if (got != want) {
            qWarning() << "script:" << script << "piece:" << piece;
            QCOMPARE(got.first_frame, want.first_frame);
            QCOMPARE(got.last_frame, want.last_frame);
            QCOMPARE(got.write_nodes, want.write_nodes);
        }
        // Both names appear among the pieces, so blocks with and without matches are looked up.
        for (const char* node : {"x", "W"}) {
            const QString mismatch = node_mismatch(script, QString::fromLatin1(node), -1, piece);
            if (!mismatch.isEmpty())
                qWarning() << "script:" << script;
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        }
    }
}

void TestScriptScanner::streamed_scan_keeps_a_bounded_window() {
    // Ordinary text is dropped from the window as soon as it is scanned: the room offered for
    // the next piece stays the piece size plus a few bytes, even with Write blocks left open
    // and the first frame searched to the end.
    constexpr std::size_t piece = 4096;
    // 4096-byte pieces; the room bound checked below is twice this.
    ScriptScanStream scan(piece);
    // Each copy opens a Write block that never closes, while the Roto braces balance, so open
    // blocks pile up.
    const QByteArray filler = "Roto {\n curves {{{x1 x2} {x3 x4}}}\n tile_color 0xff\n}\n"
                              "Write {\n file_type exr\n";
    std::size_t largest = 0;
    for (int i = 0; i < 2000; ++i) {
        // room() is measured before each feed, and the largest value over 2000 copies is kept.
        largest = std::max(largest, scan.room().size());
        scan.feed(filler);
    }
    scan.feed(" name Last\n last_frame 9\n");
    QVERIFY2(largest < 2 * piece, qPrintable(QString::number(largest)));
    const NkInfo info = scan.finish();
    // The name and last frame come after every copy, so they sit in all the open blocks at once.
    QCOMPARE(info.write_nodes, QStringList{"Last"});
    QCOMPARE(info.last_frame, QStringLiteral("9"));
}

void TestScriptScanner::streamed_scan_of_long_runs_in_linear_time() {
    // White space runs and a name far longer than a piece: the matches that wait across them,
    // and the window that holds them, must not make each piece cost the whole run again.
    const QByteArray run(4 << 20, ' ');
    const QByteArray long_name = "W" + QByteArray(4 << 20, 'n');
    // Runs sit between a keyword and its brace and between each knob and its value, so every match
    // waits across many pieces.
    const QByteArray script = "Root" + run + "{ views {a} first_frame" + run + "1 }\nWrite" + run +
                              "{ name" + run + long_name + " file" + run + "f.exr }";
    constexpr std::size_t piece = 4096;
    QElapsedTimer timer;
    timer.start();
    const NkInfo info = streamed(script, piece);
    QCOMPARE(info.first_frame, QStringLiteral("1"));
    QCOMPARE(info.write_nodes, QStringList{QString::fromLatin1(long_name)});
    // The output lookup must read the long name and the file value across the same runs.
    const QString mismatch = node_mismatch(script, QString::fromLatin1(long_name), -1, piece);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch.left(200)));
    // A Root block held whole while its white space comes in small pieces.
    const QByteArray root = "Root {" + QByteArray(8 << 20, '\n') + "views {a}}\nWrite {name W}";
    QVERIFY2(node_mismatch(root, QStringLiteral("W"), -1, 1024).isEmpty(), "root");
    const qint64 ms = timer.elapsed();
    // The timer covers every scan in this slot, all under ten seconds.
    QVERIFY2(ms < 10000, qPrintable(QStringLiteral("scan took %1 ms").arg(ms)));
}

void TestScriptScanner::root_views_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("views");
    // From braced pairs, the first word of each pair is the view name.
    QTest::newRow("braced pairs") << QByteArray("Root {\n inputs 0\n views {{left \"\"} {right "
                                                "\"#00ff00\"}}\n}\nWrite {\n name W\n}\n")
                                  << QStringList{"left", "right"};
    QTest::newRow("plain words") << QByteArray("Root {\n views {main hero}\n}\n")
                                 << QStringList{"main", "hero"};
    // An escaped \n inside the quoted value splits entries; the first word of each entry is taken.
    QTest::newRow("quoted, escaped line ends")
        << QByteArray("Root {\n views \"left #ff0000\\nright #00ff00\"\n}\n")
        << QStringList{"left", "right"};
    // Real line breaks split the same way, and the repeated left is listed once.
    QTest::newRow("quoted, real line ends")
        << QByteArray("Root {\n views \"left #ff0000\nright #00ff00\nleft\"\n}\n")
        << QStringList{"left", "right"};
    QTest::newRow("root without views")
        << QByteArray("Root {\n first_frame 1\n}\n") << QStringList();
    // A views knob outside the Root block is ignored.
    QTest::newRow("views outside the root")
        << QByteArray("Root {\n first_frame 1\n}\nWrite {\n views {left}\n}\n") << QStringList();
    // A knob whose name only starts with views is skipped, and the real views knob after it is
    // read.
    QTest::newRow("knob that only starts with views")
        << QByteArray("Root {\n views_colours {a b}\n views {{main \"\"}}\n}\n")
        << QStringList{"main"};
    QTest::newRow("no root") << QByteArray("Write {\n views {left}\n}\n") << QStringList();
}

void TestScriptScanner::root_views() {
    QFETCH(QByteArray, script);
    QFETCH(QStringList, views);
    // find_root_views is given the raw bytes directly.
    QCOMPARE(find_root_views(script), views);
}

MORVANE_TEST_MAIN(TestScriptScanner, QCoreApplication)
#include "test_script_scanner.moc"
