/*
 * Runs Qt Test data-driven cases against the video converter's rules that need no process: size
 * text, progress and probe parsing, shell-style display of arguments, splitting process output
 * into lines, output line decoding, destination naming and clash planning, argument and pass
 * building, folder collection and the tool lookup. Most slots come in pairs: a `_data` slot fills
 * a table with QTest::newRow, and the matching slot runs once per row, reading columns with
 * QFETCH. The folder and destination cases build real trees in a QTemporaryDir, and `tree`
 * snapshots such a tree so a test can show planning left the disk as it was. The tool lookup test
 * uses the program folder and PID, so the class runs under a QCoreApplication.
 */
#include "common/hard_link.h"
#include "common/test_env.h"
#include "core/platform/line_splitter.h"
#include "core/platform/shell_words.h"
#include "core/tools/video_convert/convert_rules.h"
#include "core/tools/video_convert/destination_plan.h"
#include "core/tools/video_convert/ffmpeg_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using morvane::test::make_hard_link;

namespace {

// Every entry below `path` (broken links included) with its size, sorted.
QStringList tree(const QString& path) {
    // Each line is "path size"; sorting makes the list independent of iteration order, so two
    // snapshots compare equal only when the same entries with the same sizes are present.
    QStringList out;
    // QDir::System is what makes Qt list broken symbolic links, and Hidden keeps dot files, so the
    // snapshot misses neither.
    QDirIterator it(path, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << it.filePath() + ' ' + QString::number(it.fileInfo().size());
    }
    out.sort();
    return out;
}

} // namespace

// Registers ConvertOptions with the meta-type system so it can be a QTest column in
// convert_args_data and be read back with QFETCH.
Q_DECLARE_METATYPE(morvane::ConvertOptions)

// The converter's rules that need no process: sizes, progress lines, quoting, line ends,
// destinations and their clashes, arguments, passes, folder collection and file identity.
class TestConvertRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void human_size_data();
    void human_size();
    void progress_line_data();
    void progress_line();
    void progress_percent_values();
    void probe_reply_data();
    void probe_reply();
    void command_line_display_data();
    void command_line_display();
    void line_ends_data();
    void line_ends();
    void output_line_decoding();
    void destination_data();
    void destination();
    void convert_args_data();
    void convert_args();
    void passes_data();
    void passes();
    void overall();
    void collect_folders_data();
    void collect_folders();
    void planned_destinations_data();
    void planned_destinations();
    void bin_next_to_program();
};

// Units step by 1024 and every row shows one decimal; a value stays in the smaller unit until it
// reaches a full 1024 of the next, so 1048575 bytes is 1023.999 KB, shown as 1024.0KB, not 1.0MB.
// The 5000 TB row shows TB is the top unit: larger values are not carried into a further unit.
void TestConvertRules::human_size_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0.0B";
    QTest::newRow("500") << qint64(500) << "500.0B";
    QTest::newRow("1023") << qint64(1023) << "1023.0B";
    QTest::newRow("1024") << qint64(1024) << "1.0KB";
    QTest::newRow("1536") << qint64(1536) << "1.5KB";
    QTest::newRow("just under MB") << qint64(1024 * 1024 - 1) << "1024.0KB";
    QTest::newRow("GB") << qint64(3) * 1024 * 1024 * 1024 << "3.0GB";
    QTest::newRow("5000 TB") << qint64(5000) * 1024 * 1024 * 1024 * 1024 << "5000.0TB";
}

void TestConvertRules::human_size() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(morvane::human_size(bytes), text);
}

void TestConvertRules::progress_line_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("seconds"); // -1: no progress
    QTest::newRow("stats") << "frame=   25 fps=0.0 q=28.0 size=   1kB time=00:00:01.50 bitrate=1k"
                           << 1.5;
    QTest::newRow("hours") << "size=1kB time=01:02:03.25 bitrate=N/A" << 3723.25;
    // Blanks after `=` are skipped before the value is read.
    QTest::newRow("blank after =") << "time= 00:00:02.00 x" << 2.0;
    QTest::newRow("first time= wins") << "time=00:00:01.00 time=00:00:09.00" << 1.0;
    QTest::newRow("N/A") << "frame=0 size=N/A time=N/A bitrate=N/A speed=N/A" << -1.0;
    QTest::newRow("two parts") << "time=01:02 x" << -1.0;
    QTest::newRow("four parts") << "time=1:2:3:4" << -1.0;
    QTest::newRow("nothing after") << "time=" << -1.0;
    QTest::newRow("no time") << "Stream #0:0: Video: h264" << -1.0;
}

// A negative expected value means the optional must be empty; otherwise it must hold that number,
// which QCOMPARE checks for doubles with a fuzzy comparison.
void TestConvertRules::progress_line() {
    QFETCH(QString, line);
    QFETCH(double, seconds);
    const auto got = parse_progress_seconds(line);
    if (seconds < 0) {
        QVERIFY(!got.has_value());
    } else {
        QVERIFY(got.has_value());
        QCOMPARE(*got, seconds);
    }
}

// The result is done*100/total as an int: 0.999 of 1.0 is 99.9, which becomes 99. In the last case
// 1e12/1e-9*100 = 1e23, far beyond int, and the expected result is the int maximum rather than an
// overflowed value.
void TestConvertRules::progress_percent_values() {
    QCOMPARE(progress_percent(1.0, 4.0), 25);
    QCOMPARE(progress_percent(0.999, 1.0), 99); // truncated, not rounded
    QCOMPARE(progress_percent(5.0, 4.0), 125);  // not capped
    QCOMPARE(progress_percent(1e12, 1e-9), std::numeric_limits<int>::max());
}

// The duration sits under "format" and may be a JSON string or a number; a missing key, a missing
// "format" object, N/A, non-JSON text and empty input each give no value.
void TestConvertRules::probe_reply_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("seconds"); // -1: absent
    QTest::newRow("text") << QByteArray(R"({"format":{"duration":"12.480000"}})") << 12.48;
    QTest::newRow("number") << QByteArray(R"({"format":{"duration":3}})") << 3.0;
    QTest::newRow("missing") << QByteArray(R"({"format":{}})") << -1.0;
    QTest::newRow("no format") << QByteArray(R"({})") << -1.0;
    QTest::newRow("N/A") << QByteArray(R"({"format":{"duration":"N/A"}})") << -1.0;
    QTest::newRow("not json") << QByteArray("Invalid data found") << -1.0;
    QTest::newRow("empty") << QByteArray() << -1.0;
}

// Uses the same convention as progress_line: a negative expected value means no value.
void TestConvertRules::probe_reply() {
    QFETCH(QByteArray, json);
    QFETCH(double, seconds);
    const auto got = parse_probe_reply(json);
    if (seconds < 0) {
        QVERIFY(!got.has_value());
    } else {
        QVERIFY(got.has_value());
        QCOMPARE(*got, seconds);
    }
}

// Arguments without special characters appear bare; any other argument, including a non-ASCII
// name, is wrapped in single quotes. A single quote inside becomes close-quote, a double-quoted
// quote, reopen, so it's turns into 'it'"'"'s', and an empty argument shows as '' so it survives
// splitting again.
void TestConvertRules::command_line_display_data() {
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringList{"ffmpeg", "-y", "-i", "/v/a.mp4", "-crf", "23"}
                           << "ffmpeg -y -i /v/a.mp4 -crf 23";
    QTest::newRow("filter") << QStringList{"-vf", "scale=2*trunc(iw/2):2*trunc(ih/2)"}
                            << "-vf 'scale=2*trunc(iw/2):2*trunc(ih/2)'";
    QTest::newRow("blank and backslash")
        << QStringList{"/v/my clip.mp4", "C:\\out\\a.mp4"} << "'/v/my clip.mp4' 'C:\\out\\a.mp4'";
    QTest::newRow("single quote") << QStringList{"it's"} << "'it'\"'\"'s'";
    QTest::newRow("empty") << QStringList{"a", ""} << "a ''";
    QTest::newRow("non-ascii") << QStringList{"视频.mp4"} << "'视频.mp4'";
}

void TestConvertRules::command_line_display() {
    QFETCH(QStringList, argv);
    QFETCH(QString, shown);
    // If split_posix rejects the shown text, value_or supplies a one-item sentinel list, so the
    // round trip fails as a plain mismatch instead of reading an empty optional.
    QCOMPARE(display_command_line(argv), shown);
    // What is shown reads back as the very arguments the program receives.
    QCOMPARE(split_posix(shown).value_or(QStringList{"<unsplittable>"}), argv);
}

// Chunks are fed in order as separate reads from a process. LF, CRLF and a bare CR each end a
// line; a CR ending one read and an LF starting a later read, even with an empty read between,
// count as one ending, while CR CR gives an empty line between them.
void TestConvertRules::line_ends_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("lines");
    using L = QList<QByteArray>;
    QTest::newRow("LF") << L{"a\nb\n"} << L{"a", "b"};
    QTest::newRow("CRLF") << L{"a\r\nb\r\n"} << L{"a", "b"};
    QTest::newRow("bare CR progress") << L{"t=1\rt=2\rdone\n"} << L{"t=1", "t=2", "done"};
    QTest::newRow("CRLF split across reads") << L{"a\r", "\nb\n"} << L{"a", "b"};
    QTest::newRow("CR then empty read then LF") << L{"a\r", "", "\nb\n"} << L{"a", "b"};
    QTest::newRow("CR CR is a blank line") << L{"a\r\rb\n"} << L{"a", "", "b"};
    QTest::newRow("line split across reads") << L{"fra", "me=1\r"} << L{"frame=1"};
    QTest::newRow("no final end") << L{"a\nlast"} << L{"a", "last"};
}

// feed appends each line it completes to `got`, and the splitter holds partial text between calls;
// rest() hands back what is still held after the last read, so output without a final line end
// still yields its last line.
void TestConvertRules::line_ends() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, lines);
    LineSplitter splitter;
    QList<QByteArray> got;
    for (const QByteArray& c : chunks)
        splitter.feed(c, got);
    if (auto rest = splitter.rest())
        got.append(*rest);
    QCOMPARE(got, lines);
}

// Trailing blanks and tabs are trimmed, bytes that are not valid UTF-8 are dropped rather than
// replaced (the space after them stays, giving "bad byte"), and valid multi-byte UTF-8 decodes to
// its characters.
void TestConvertRules::output_line_decoding() {
    QCOMPARE(decode_output_line("size=  1kB \t "), QStringLiteral("size=  1kB"));
    QCOMPARE(decode_output_line("bad\xff\xfe byte"), QStringLiteral("bad byte"));
    QCOMPARE(decode_output_line("\xe8\xa7\x86\xe9\xa2\x91"), QStringLiteral("视频"));
}

// Empty out_dir means the source's own folder. Only the text after the last dot of the file name
// is replaced; a leading dot, a dot in a folder name or no dot at all just gets the extension
// appended, and a trailing dot stays, so clip. becomes clip..mp4. The output folder is trimmed,
// and a trailing slash is not doubled.
void TestConvertRules::destination_data() {
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("out_dir");
    QTest::addColumn<QString>("mux");
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("dst");
    const int posix = int(Platform::Linux);
    const int win = int(Platform::Windows);
    QTest::newRow("same folder") << "/v/clip.mov"
                                 << ""
                                 << "mp4" << posix << "/v/clip.mp4";
    QTest::newRow("last dot only") << "/v/clip.final.mov"
                                   << ""
                                   << "mp4" << posix << "/v/clip.final.mp4";
    QTest::newRow("no extension") << "/v/clip"
                                  << ""
                                  << "gif" << posix << "/v/clip.gif";
    QTest::newRow("leading dot") << "/v/.hidden"
                                 << ""
                                 << "mp4" << posix << "/v/.hidden.mp4";
    QTest::newRow("trailing dot") << "/v/clip."
                                  << ""
                                  << "mp4" << posix << "/v/clip..mp4";
    QTest::newRow("dot in folder") << "/v.d/clip"
                                   << ""
                                   << "avi" << posix << "/v.d/clip.avi";
    QTest::newRow("out folder trimmed") << "/v/clip.mov"
                                        << "  /out  "
                                        << "mov" << posix << "/out/clip.mov";
    QTest::newRow("out folder with slash") << "/v/a.mp4"
                                           << "/out/"
                                           << "gif" << posix << "/out/a.gif";
    QTest::newRow("root") << "/a.mov"
                          << ""
                          << "mp4" << posix << "/a.mp4";
    QTest::newRow("bare name") << "a.mov"
                               << ""
                               << "mp4" << posix << "a.mp4";
    // destination_for may return the source path itself; plan_destinations is where such a clash
    // is resolved.
    QTest::newRow("same as source") << "/v/a.mp4"
                                    << ""
                                    << "mp4" << posix << "/v/a.mp4";
    // With the Windows rules the result uses backslashes, and a folder joins with a backslash even
    // when the source used forward slashes; with POSIX rules a backslash is an ordinary name
    // character.
    QTest::newRow("windows backslashes") << "C:\\v\\a.mov"
                                         << ""
                                         << "mp4" << win << "C:\\v\\a.mp4";
    QTest::newRow("windows out folder") << "C:/v/a.mov"
                                        << "D:\\out"
                                        << "gif" << win << "D:\\out\\a.gif";
    QTest::newRow("backslash is a name char on posix") << "/v/a\\b.mov"
                                                       << ""
                                                       << "mp4" << posix << "/v/a\\b.mp4";
}

// The platform is kept as an int in the table and cast back here, so no meta-type for Platform is
// needed.
void TestConvertRules::destination() {
    QFETCH(QString, src);
    QFETCH(QString, out_dir);
    QFETCH(QString, mux);
    QFETCH(int, platform);
    QFETCH(QString, dst);
    QCOMPARE(destination_for(src, out_dir, mux, Platform(platform)), dst);
}

// Defaults encode with libx264, preset medium, CRF 23 and AAC at 128k, and add a scale that rounds
// width and height down to even numbers: a 1921x1081 source gives 2*trunc(960.5) = 1920 by
// 2*trunc(540.5) = 1080.
void TestConvertRules::convert_args_data() {
    QTest::addColumn<ConvertOptions>("options");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("gif_filter");
    ConvertOptions o;
    QTest::newRow("defaults") << o << QStringList{"-c:v",    "libx264",
                                                  "-preset", "medium",
                                                  "-crf",    "23",
                                                  "-vf",     "scale=2*trunc(iw/2):2*trunc(ih/2)",
                                                  "-c:a",    "aac",
                                                  "-b:a",    "128k"}
                              << "";
    ConvertOptions r;
    // Resize and fps with their default values append a 1920x1080 Lanczos scale after the
    // even-size scale in the same -vf chain and add -r 25.
    r.resize = r.fps_on = true;
    QTest::newRow("resize and fps")
        << r
        << QStringList{"-c:v",    "libx264",
                       "-preset", "medium",
                       "-crf",    "23",
                       "-vf",     "scale=2*trunc(iw/2):2*trunc(ih/2),scale=1920:1080:flags=lanczos",
                       "-r",      "25",
                       "-c:a",    "aac",
                       "-b:a",    "128k"}
        << "";
    ConvertOptions c;
    // A codec field may hold a label; only its first word is used. With both streams copied there
    // is no preset, no CRF, no even-size scale and no -b:a.
    c.vcodec = QStringLiteral("copy  —  直接复制原视频");
    c.acodec = QStringLiteral("copy");
    QTest::newRow("copy, no filter") << c << QStringList{"-c:v", "copy", "-c:a", "copy"} << "";
    // Under copy, a resize still yields a scale filter, without the even-size step.
    c.resize = true;
    c.width = 640;
    c.height = 360;
    QTest::newRow("copy with resize")
        << c << QStringList{"-c:v", "copy", "-vf", "scale=640:360:flags=lanczos", "-c:a", "copy"}
        << "";
    ConvertOptions p;
    p.vcodec = QStringLiteral("libx264  —  H264 (CPU)");
    p.preset = QStringLiteral("veryslow");
    p.crf = 0;
    p.acodec = QStringLiteral("pcm_s16le");
    p.abitrate = QStringLiteral("320k");
    // A CRF of 0 is still written, and PCM audio still gets -b:a with the given bitrate.
    QTest::newRow("label, pcm keeps bitrate")
        << p << QStringList{"-c:v", "libx264",   "-preset", "veryslow",
                            "-crf", "0",         "-vf",     "scale=2*trunc(iw/2):2*trunc(ih/2)",
                            "-c:a", "pcm_s16le", "-b:a",    "320k"}
        << "";
    ConvertOptions g;
    // For GIF the argument list is empty and filters go to gif_filter for the palette passes; fps
    // follows the scale, and no even-size step is added.
    g.mux = QStringLiteral("gif");
    QTest::newRow("gif plain") << g << QStringList{} << "";
    g.fps_on = true;
    g.fps = 10;
    QTest::newRow("gif fps") << g << QStringList{} << "fps=10";
    g.resize = true;
    QTest::newRow("gif resize and fps")
        << g << QStringList{} << "scale=1920:1080:flags=lanczos,fps=10";
}

void TestConvertRules::convert_args() {
    QFETCH(ConvertOptions, options);
    QFETCH(QStringList, args);
    QFETCH(QString, gif_filter);
    const ConvertArgs got = build_convert_args(options);
    QCOMPARE(got.args, args);
    QCOMPARE(got.gif_filter, gif_filter);
}

// GIF output takes two passes: the first runs palettegen into the palette file P, the second reads
// S and P and applies paletteuse to write D. A non-empty filter is put in front of both with a
// comma; an empty one adds nothing. Other containers take one pass with the job's arguments
// between input and destination.
void TestConvertRules::passes_data() {
    QTest::addColumn<QString>("mux");
    QTest::addColumn<QString>("gif_filter");
    QTest::addColumn<QList<QStringList>>("passes");
    QTest::newRow("gif, empty filter has no leading comma")
        << "gif"
        << ""
        << QList<QStringList>{
               {"ffmpeg", "-y", "-i", "S", "-vf", "palettegen=reserve_transparent=1", "P"},
               {"ffmpeg", "-y", "-i", "S", "-i", "P", "-lavfi", "paletteuse", "D"}};
    QTest::newRow("gif with filter")
        << "gif"
        << "scale=1920:1080:flags=lanczos,fps=25"
        << QList<QStringList>{
               {"ffmpeg", "-y", "-i", "S", "-vf",
                "scale=1920:1080:flags=lanczos,fps=25,palettegen=reserve_transparent=1", "P"},
               {"ffmpeg", "-y", "-i", "S", "-i", "P", "-lavfi",
                "scale=1920:1080:flags=lanczos,fps=25,paletteuse", "D"}};
    QTest::newRow("one pass") << "mov"
                              << ""
                              << QList<QStringList>{
                                     {"ffmpeg", "-y", "-i", "S", "-c:v", "copy", "D"}};
}

void TestConvertRules::passes() {
    QFETCH(QString, mux);
    QFETCH(QString, gif_filter);
    QFETCH(QList<QStringList>, passes);
    // The arguments are empty for GIF, matching what build_convert_args yields for that container.
    ConvertJob job{0,   "S",       "D", mux == "gif" ? QStringList{} : QStringList{"-c:v", "copy"},
                   mux, gif_filter};
    // "ffmpeg" is the program placed first in each command line and "P" the palette path.
    QCOMPARE(build_passes(job, "ffmpeg", "P"), passes);
}

// The result is the average of the per-file percentages rounded down: (100+50+0)/3 = 50, 100/3 =
// 33.3 gives 33, an empty list gives 0 instead of dividing by zero, and (-5+0)/2 = -2.5 gives -3.
void TestConvertRules::overall() {
    QCOMPARE(overall_percent({100, 50, 0}), 50);
    QCOMPARE(overall_percent({100, 0, 0}), 33);
    QCOMPARE(overall_percent({}), 0);
    QCOMPARE(overall_percent({-5, 0}), -3); // rounded down, not toward zero
}

// Folders are walked into subfolders and only files with a video extension are kept, so
// d/notes.txt is dropped; a file named directly is kept whatever its extension, and a path that
// does not exist is dropped. With Linux rules the upper-case .MP4 is not matched; with Windows
// rules it is.
void TestConvertRules::collect_folders_data() {
    QTest::addColumn<int>("platform");
    QTest::addColumn<QStringList>("expected"); // relative to the temporary folder
    QTest::newRow("exact case") << int(Platform::Linux)
                                << QStringList{"d/sub/c.mov", "d/b.mkv", "loose.txt"};
    QTest::newRow("windows ignores case")
        << int(Platform::Windows) << QStringList{"d/A.MP4", "d/sub/c.mov", "d/b.mkv", "loose.txt"};
}

void TestConvertRules::collect_folders() {
    QFETCH(int, platform);
    QFETCH(QStringList, expected);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QDir root(tmp.path());
    QVERIFY(root.mkpath("d/sub"));
    // Files are created empty, as only names and extensions matter here.
    for (const char* f : {"d/A.MP4", "d/b.mkv", "d/sub/c.mov", "d/notes.txt", "loose.txt"}) {
        QFile file(root.filePath(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList got = collect_video_files(
        {root.filePath("d"), root.filePath("loose.txt"), root.filePath("missing.mp4")},
        Platform(platform));
    // Results are absolute paths; making them relative to the temporary root lets them match the
    // table.
    for (QString& g : got)
        g = root.relativeFilePath(g);
    QCOMPARE(got, expected);
}

// A taken name gets a counter in parentheses before the extension, raised until free (x.mp4,
// x(1).mp4, x(2).mp4); a name is taken when it is a source, exists on disk, or an earlier row
// chose it. The reported clash is why the wanted name was refused, not why later counters were
// skipped.
void TestConvertRules::planned_destinations_data() {
    // Paths are relative to a fresh temporary folder. `files` makes the folder's content:
    // "a/x.mov" a file, "out/" a folder, "l->t" a symbolic link to t, "h=>t" a hard link to t.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("out_dir"); // empty: each source's own folder
    QTest::addColumn<QString>("mux");
    QTest::addColumn<QStringList>("expected"); // destination, then "=", "source", "exists"
                                               // or "row N" for the clash
    const QStringList pair{"a/clip.mp4", "a/clip.mov"};
    QTest::newRow("no clash") << QStringList{"a/x.mov"} << QStringList{"a/x.mov"} << ""
                              << "mp4" << QStringList{"a/x.mp4", "="};
    // The mp4 row's own file and the mov row's wanted file are both a source.
    QTest::newRow("mp4 row first, to mp4")
        << pair << QStringList{"a/clip.mp4", "a/clip.mov"} << ""
        << "mp4" << QStringList{"a/clip(1).mp4", "source", "a/clip(2).mp4", "source"};
    QTest::newRow("mov row first, to mp4")
        << pair << QStringList{"a/clip.mov", "a/clip.mp4"} << ""
        << "mp4" << QStringList{"a/clip(1).mp4", "source", "a/clip(2).mp4", "source"};
    QTest::newRow("mp4 row first, to mov")
        << pair << QStringList{"a/clip.mp4", "a/clip.mov"} << ""
        << "mov" << QStringList{"a/clip(1).mov", "source", "a/clip(2).mov", "source"};
    QTest::newRow("mov row first, to mov")
        << pair << QStringList{"a/clip.mov", "a/clip.mp4"} << ""
        << "mov" << QStringList{"a/clip(1).mov", "source", "a/clip(2).mov", "source"};
    // x.mp4 exists and x(1).mp4 is a folder, so both are taken and the row lands on x(2).mp4.
    QTest::newRow("unrelated files on disk")
        << QStringList{"a/x.mov", "a/x.mp4", "a/x(1).mp4/"} << QStringList{"a/x.mov"} << ""
        << "mp4" << QStringList{"a/x(2).mp4", "exists"};
    QTest::newRow("two rows, one output folder")
        << QStringList{"a/clip.mov", "b/clip.avi", "out/"}
        << QStringList{"a/clip.mov", "b/clip.avi"} << "out"
        << "mp4" << QStringList{"out/clip.mp4", "=", "out/clip(1).mp4", "row 0"};
    // Listing one source twice is a clash with row 0, not with the source.
    QTest::newRow("same file twice")
        << QStringList{"a/x.mov"} << QStringList{"a/x.mov", "a/x.mov"} << ""
        << "mp4" << QStringList{"a/x.mp4", "=", "a/x(1).mp4", "row 0"};
    // a/../a/x.avi and a/x.mov want the same file although the strings differ, so paths are
    // compared as locations; the chosen name keeps the row's own spelling.
    QTest::newRow("dot-dot spelling of the same destination")
        << QStringList{"a/x.mov", "a/x.avi"} << QStringList{"a/x.mov", "a/../a/x.avi"} << ""
        << "mp4" << QStringList{"a/x.mp4", "=", "a/../a/x(1).mp4", "row 0"};
    // Row 1 wants x.mp4, held by row 0, and skips x(1).mp4 because row 2 is that file, reporting
    // "row 0"; row 2 wants its own path, so it becomes x(1)(1).mp4 with "source".
    QTest::newRow("a row takes a name that a later source holds")
        << QStringList{"a/x.mov", "a/x(1).mp4"} << QStringList{"a/x.mov", "a/x.mov", "a/x(1).mp4"}
        << ""
        << "mp4" << QStringList{"a/x.mp4", "=", "a/x(2).mp4", "row 0", "a/x(1)(1).mp4", "source"};
    // out/clip.mp4 shares its file with the source through a hard link, yet the expected clash is
    // "exists".
    QTest::newRow("hard link to a source in the output folder")
        << QStringList{"a/clip.mov", "out/clip.mp4=>a/clip.mov"} << QStringList{"a/clip.mov"}
        << "out"
        << "mp4" << QStringList{"out/clip(1).mp4", "exists"};
#if !defined(_WIN32)
    // QFile::link makes shortcuts on Windows, not links the file system follows.
    QTest::newRow("folder reached through a link")
        << QStringList{"real/clip.mov", "real/clip.avi", "lnk->real"}
        << QStringList{"real/clip.mov", "lnk/clip.avi"} << ""
        << "mp4" << QStringList{"real/clip.mp4", "=", "lnk/clip(1).mp4", "row 0"};
    // lnk/clip.mp4 is the same file as real/clip.mp4, so row 0's wanted real/clip.mp4 clashes with
    // a source.
    QTest::newRow("source reached through a link")
        << QStringList{"real/clip.mp4", "real/clip.mov", "lnk->real"}
        << QStringList{"real/clip.mov", "lnk/clip.mp4"} << ""
        << "mp4" << QStringList{"real/clip(1).mp4", "source", "lnk/clip(2).mp4", "source"};
    // out/clip(1).mp4 is a broken link and still counts as taken, so the row reaches clip(2).mp4.
    QTest::newRow("link to a source in the output folder")
        << QStringList{"a/clip.mov", "out/clip.mp4->a/clip.mov", "out/clip(1).mp4->gone"}
        << QStringList{"a/clip.mov"} << "out"
        << "mp4" << QStringList{"out/clip(2).mp4", "exists"};
#endif
}

void TestConvertRules::planned_destinations() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, sources);
    QFETCH(QString, out_dir);
    QFETCH(QString, mux);
    QFETCH(QStringList, expected);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir root(tmp.path());
    for (const QString& f : files) {
        // "=>" is looked for before "->", and the path is the text before whichever marker is
        // found; with neither, it is the whole entry.
        const qsizetype hard = f.indexOf("=>");
        const qsizetype soft = f.indexOf("->");
        const QString path = f.left(hard >= 0 ? hard : soft >= 0 ? soft : f.size());
        if (path.endsWith('/')) {
            QVERIFY(root.mkpath(path));
            continue;
        }
        // Parent folders are made first, as files and links need an existing folder.
        QVERIFY(root.mkpath(QFileInfo(root.filePath(path)).path()));
        if (hard >= 0) {
            // The target is resolved against the root, so each link points to an absolute path.
            QVERIFY(make_hard_link(root.filePath(f.mid(hard + 2)), root.filePath(path)));
        } else if (soft >= 0) {
            QVERIFY(QFile::link(root.filePath(f.mid(soft + 2)), root.filePath(path)));
        } else {
            QFile file(root.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each file holds its own path, so none is empty and any truncation or overwrite would
            // show as a size change in the snapshot.
            file.write(path.toUtf8());
        }
    }
    // The snapshot is taken after setup and compared once the plan is made.
    const QStringList before = tree(tmp.path());

    QStringList abs_sources;
    for (const QString& s : sources)
        abs_sources << root.filePath(s);
    // An empty out_dir becomes a null QString, asking for each source's own folder.
    const QString out = out_dir.isEmpty() ? QString() : root.filePath(out_dir);
    const QList<PlannedDestination> plan = plan_destinations(abs_sources, out, mux);

    QCOMPARE(plan.size(), sources.size());
    QStringList got;
    for (qsizetype i = 0; i < plan.size(); ++i) {
        const PlannedDestination& p = plan[i];
        // Planning must start from exactly the name destination_for gives for that source.
        QCOMPARE(p.wanted, destination_for(abs_sources[i], out, mux));
        // Destinations are absolute within the temporary folder; cutting that prefix and its slash
        // gives the table's relative form.
        QVERIFY(p.dst.startsWith(tmp.path() + '/'));
        got << p.dst.mid(tmp.path().size() + 1);
        // Only None requires dst to equal wanted; OtherRow also reports the index of the earlier
        // row through `other`.
        switch (p.clash) {
        case DestinationClash::None:
            QCOMPARE(p.dst, p.wanted);
            got << "=";
            break;
        case DestinationClash::Source:
            got << "source";
            break;
        case DestinationClash::Exists:
            got << "exists";
            break;
        case DestinationClash::OtherRow:
            got << QStringLiteral("row %1").arg(p.other);
            break;
        }
    }
    QCOMPARE(got, expected);
    // Planning only looks: it makes and changes nothing.
    QCOMPARE(tree(tmp.path()), before);
}

void TestConvertRules::bin_next_to_program() {
#if !defined(_WIN32)
    // Outside Windows, a tool name ending in .exe with no such file beside the program comes back
    // with the suffix removed.
    QCOMPARE(ffmpeg_bin("morvane-no-such-tool.exe"), QStringLiteral("morvane-no-such-tool"));
#endif
    // A file of that name beside the program wins over the search path.
    const QString name =
        QStringLiteral("morvane-test-tool-%1").arg(QCoreApplication::applicationPid());
#if defined(_WIN32)
    // On Windows the file beside the program carries .exe, elsewhere no suffix; either way
    // ffmpeg_bin is asked with .exe and must return that file's full path.
    QFile local(QDir(QCoreApplication::applicationDirPath()).filePath(name + ".exe"));
#else
    QFile local(QDir(QCoreApplication::applicationDirPath()).filePath(name));
#endif
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.close();
    const QString got = ffmpeg_bin(name + ".exe");
    // The file is removed before comparing, since a failing QCOMPARE returns from the slot and
    // would leave it behind.
    local.remove();
    QCOMPARE(got, local.fileName());
}

MORVANE_TEST_MAIN(TestConvertRules, QCoreApplication)
#include "test_convert_rules.moc"
