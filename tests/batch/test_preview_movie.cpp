/*
 * Tests how preview movies are made. Data-driven rows check the pure helpers: preview_arguments,
 * preview_file_path and script_fps. The remaining tests run end to end. write_frames has ffmpeg's
 * lavfi testsrc write a numbered picture sequence, and write_script writes a minimal script whose
 * Write1 points at that sequence. make then calls make_preview with the program found as "ffmpeg",
 * and probe reads the movie back through ffprobe. leftovers checks that a run leaves only the
 * script and the movie beside the frames. The last test puts a shell script in place of ffmpeg
 * that fails whenever drawtext is asked for.
 */
#include "common/fake_ffmpeg.h"
#include "common/test_env.h"
#include "core/batch/preview_queue.h"
#include "core/media/preview_movie.h"
#include "video_convert/clips.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Frame count, rate and size of a movie's first video stream, as ffprobe reads them.
struct Probe {
    // Stays -1 only when ffprobe never finishes. If the JSON lacks the field, toInt() yields 0
    // instead.
    int frames = -1;
    QString rate;
    int width = 0;
    int height = 0;
};

// -count_frames makes ffprobe decode the whole first video stream, so nb_read_frames is the number
// of frames really read, not a count taken from the header.
Probe probe(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=nb_read_frames,r_frame_rate,width,height", "-of", "json", path});
    Probe r;
    // If ffprobe fails to start or runs past the 60-second wait, the defaults are returned and the
    // frame comparison fails.
    if (!p.waitForFinished(60000))
        return r;
    const QJsonObject s = QJsonDocument::fromJson(p.readAllStandardOutput())
                              .object()[u"streams"]
                              .toArray()
                              .first()
                              .toObject();
    // ffprobe's JSON gives nb_read_frames as a string, hence toString().toInt(), while width and
    // height arrive as numbers.
    r.frames = s[u"nb_read_frames"].toString().toInt();
    // Kept as ffprobe's fraction text, such as "25/1", and compared as a string.
    r.rate = s[u"r_frame_rate"].toString();
    r.width = s[u"width"].toInt();
    r.height = s[u"height"].toInt();
    return r;
}

// Frames `first`..`last` of a test picture written as `pattern` (an ffmpeg "%04d" pattern):
// PNG as stored, EXR as linear floats. Odd sizes, so the movie must make them even.
bool write_frames(const QString& pattern, int first, int last) {
    // Writes last - first + 1 frames numbered from first. For example, 1000..1008 writes nine
    // files, comp.1000 through comp.1008, each 65x37.
    QStringList args{"-f",
                     "lavfi",
                     "-i",
                     "testsrc=size=65x37:rate=24",
                     "-frames:v",
                     QString::number(last - first + 1),
                     "-start_number",
                     QString::number(first)};
    // EXR output is asked for in 32-bit float planar RGB; other formats take the encoder's default
    // pixel format.
    if (pattern.endsWith(QLatin1String(".exr")))
        args << "-pix_fmt"
             << "gbrpf32le";
    // The pattern goes last as the output; the result is whatever run_ffmpeg reports.
    return run_ffmpeg(args << pattern);
}

// A script whose root runs at `fps` (none when empty) and whose Write1 renders to `file`.
QString write_script(const QString& path, const QString& file, const QString& fps) {
    QFile f(path);
    // qFatal stops the whole test binary, not just the current case.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // The root's name is the script path, and the fps line is written only when fps is non-empty,
    // so an empty fps leaves the root with no fps knob at all.
    f.write("#! nuke -nx\nversion 14.0 v5\nRoot {\n inputs 0\n name " + path.toUtf8() + "\n");
    if (!fps.isEmpty())
        f.write(" fps " + fps.toUtf8() + "\n");
    // The file value is quoted, so a path with blanks stays one knob value.
    f.write("}\nWrite {\n file \"" + file.toUtf8() + "\"\n name Write1\n}\n");
    return path;
}

// The abort flag is never set, so the job always runs to its end. The callback records each done
// count and ignores the total. A null progress simply drops the counts.
PreviewResult make(const PreviewJob& job, QList<long long>* progress = nullptr) {
    std::atomic_bool abort{false};
    return make_preview(job, QStringLiteral("ffmpeg"), abort,
                        [progress](long long done, long long) {
                            if (progress)
                                progress->append(done);
                        });
}

// Entries of `folder` but the frames: what a preview left behind.
QStringList leftovers(const QString& folder, const QString& frames_filter) {
    QDir d(folder);
    QStringList out;
    // Hidden files are listed too, so a temporary file a preview forgot to remove would show up
    // here.
    const QStringList all = d.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : all) {
        // frames_filter is a wildcard; "comp.*.png", for example, drops every frame but keeps the
        // movie and the script.
        if (!QDir::match(frames_filter, name))
            out << name;
    }
    return out;
}

} // namespace

// The preview movie: its ffmpeg arguments, its name and frame rate, and real movies made by
// the real ffmpeg from frames the test writes.
class TestPreviewMovie : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arguments_data();
    void arguments();
    void base_names_data();
    void base_names();
    void script_fps_data();
    void script_fps();
    void makes_a_movie_of_the_range_data();
    void makes_a_movie_of_the_range();
    void second_preview_takes_the_next_free_name();
    void missing_frames_fail_and_leave_nothing();
    void no_font_leaves_the_frame_numbers_out();
};

void TestPreviewMovie::arguments_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<double>("fps");
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<QString>("input");   // what follows "-i"
    QTest::addColumn<QString>("filters"); // what follows "-vf"
    QTest::addColumn<bool>("transform");  // "-apply_trc iec61966_2_1" before "-i"

    // Each side is rounded down to an even number, which yuv420p needs. The 65x37 test frames
    // become 64x36.
    const QString even = QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2");
    // The #### token becomes %04d, and the script's 25 is passed on as the input rate.
    QTest::newRow("png #### at the script's rate") << "/s/comp.####.png" << 1001 << 1010 << 25.0
                                                   << false << "/s/comp.%04d.png" << even << false;
    QTest::newRow("exr gets the sRGB view transform")
        << "/s/comp.####.exr" << 1 << 5 << 24.0 << false << "/s/comp.%04d.exr" << even << true;
    // Extensions are matched without regard to case, and a pattern already in printf form passes
    // through unchanged.
    QTest::newRow("EXR in capitals too")
        << "/s/COMP.%04d.EXR" << 1 << 5 << 24.0 << false << "/s/COMP.%04d.EXR" << even << true;
    // A single # means an unpadded number, so it maps to %d.
    QTest::newRow("single # is the plain number")
        << "/s/plate.#.dpx" << 1 << 3 << 24.0 << false << "/s/plate.%d.dpx" << even << false;
    QTest::newRow("plain %d") << "/s/a.%d.tif" << 1 << 3 << 24.0 << false << "/s/a.%d.tif" << even
                              << false;
    // A % that is not the frame token is doubled, so ffmpeg's image pattern reads it as a literal
    // character. The rate 23.976 also checks that a fractional fps keeps its digits.
    QTest::newRow("other % in the path stays a character")
        << "/s/100% final/comp_%04d.jpg" << 1 << 3 << 23.976 << false
        << "/s/100%% final/comp_%04d.jpg" << even << false;
    // n is the zero-based index of the output frame, so n+1001 shows each file's own number:
    // output frame 0 reads 1001. The backslashes escape the colons and the comma inside the filter
    // option.
    QTest::newRow("frame numbers burnt in from the first frame")
        << "/s/comp.####.png" << 1001 << 1010 << 24.0 << true << "/s/comp.%04d.png"
        << even + ",drawtext=text='%{eif\\:n+1001\\:d}':x=8:y=8:fontsize=max(12\\,h/20):"
                  "fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=4"
        << false;
    // A negative first frame gives n-5 rather than n+-5, so output frame 0 reads -5.
    QTest::newRow("negative first frame")
        << "/s/comp.####.png" << -5 << 5 << 24.0 << true << "/s/comp.%04d.png"
        << even + ",drawtext=text='%{eif\\:n-5\\:d}':x=8:y=8:fontsize=max(12\\,h/20):"
                  "fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=4"
        << false;
}

void TestPreviewMovie::arguments() {
    QFETCH(QString, pattern);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(double, fps);
    QFETCH(bool, numbers);
    QFETCH(QString, input);
    QFETCH(QString, filters);
    QFETCH(bool, transform);

    const QStringList a =
        preview_arguments({pattern, first, last, fps}, QStringLiteral("/s/out.mp4"), numbers);
    const auto after = [&a](const char* option) {
        const qsizetype i = a.indexOf(QLatin1String(option));
        return i >= 0 && i + 1 < a.size() ? a[i + 1] : QStringLiteral("<none>");
    };
    QCOMPARE(after("-i"), input);
    QCOMPARE(after("-vf"), filters);
    // The 'g' format with 10 digits prints 25.0 as "25" and 23.976 as "23.976".
    QCOMPARE(after("-framerate"), QString::number(fps, 'g', 10));
    QCOMPARE(after("-start_number"), QString::number(first));
    // For example, 1001..1010 gives 10 frames.
    QCOMPARE(after("-frames:v"), QString::number(last - first + 1));
    QCOMPARE(after("-c:v"), QStringLiteral("libx264"));
    QCOMPARE(after("-pix_fmt"), QStringLiteral("yuv420p"));
    QVERIFY(a.contains(QStringLiteral("-n"))); // never over an existing file
    QCOMPARE(a.last(), QStringLiteral("/s/out.mp4"));
    const qsizetype trc = a.indexOf(QStringLiteral("-apply_trc"));
    // The view transform must appear exactly for the EXR rows.
    QCOMPARE(trc >= 0, transform);
    if (transform) {
        QCOMPARE(a[trc + 1], QStringLiteral("iec61966_2_1"));
        QVERIFY(trc < a.indexOf(QStringLiteral("-i"))); // an option of the input's decoder
    }
}

void TestPreviewMovie::base_names_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("movie");

    // The text before the frame token is used without its trailing separator, text after the
    // number is joined with an underscore, and "_preview.mp4" is added in the same folder.
    QTest::newRow("dot before the number") << "/s/comp.####.exr"
                                           << "/s/comp_preview.mp4";
    QTest::newRow("underscore and printf") << "/s/comp_%04d.png"
                                           << "/s/comp_preview.mp4";
    QTest::newRow("dash and single #") << "/s/plate-#.dpx"
                                       << "/s/plate_preview.mp4";
    QTest::newRow("text after the number") << "/s/comp.####.left.exr"
                                           << "/s/comp_left_preview.mp4";
    QTest::newRow("blanks kept inside") << "/s/my comp v2.%04d.exr"
                                        << "/s/my comp v2_preview.mp4";
    // With nothing before the number, the folder's name stands in as the base.
    QTest::newRow("only the number: the folder's name") << "/shots/sh010/####.exr"
                                                        << "/shots/sh010/sh010_preview.mp4";
}

void TestPreviewMovie::base_names() {
    QFETCH(QString, pattern);
    QFETCH(QString, movie);
    QCOMPARE(preview_file_path(pattern), movie);
}

void TestPreviewMovie::script_fps_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("fps"); // 0: none

    // Only an fps knob inside the Root block counts. A missing, zero or non-numeric fps counts as
    // none.
    QTest::newRow("root fps") << QByteArray("Root {\n inputs 0\n fps 25\n}\n") << 25.0;
    QTest::newRow("fractional") << QByteArray("Root {\n fps 23.976\n format \"HD\"\n}\n") << 23.976;
    QTest::newRow("quoted") << QByteArray("Root {\n fps \"30\"\n}\n") << 30.0;
    QTest::newRow("no fps knob: none") << QByteArray("Root {\n inputs 0\n}\n") << 0.0;
    QTest::newRow("another node's fps is not the root's")
        << QByteArray("Root {\n inputs 0\n}\nRetime {\n fps 12\n}\n") << 0.0;
    QTest::newRow("no root") << QByteArray("Write {\n fps 25\n}\n") << 0.0;
    QTest::newRow("zero") << QByteArray("Root {\n fps 0\n}\n") << 0.0;
    QTest::newRow("not a number") << QByteArray("Root {\n fps {[value x]}\n}\n") << 0.0;
}

void TestPreviewMovie::script_fps() {
    QFETCH(QByteArray, text);
    QFETCH(double, fps);
    // value_or(0.0) turns "none" into 0, so the rows can write 0 for it.
    QCOMPARE(morvane::script_fps(text).value_or(0.0), fps);
}

void TestPreviewMovie::makes_a_movie_of_the_range_data() {
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("numbers");
    QTest::newRow("png") << "png" << false;
    QTest::newRow("exr through the view transform") << "exr" << false;
    QTest::newRow("png with frame numbers") << "png" << true;
}

void TestPreviewMovie::makes_a_movie_of_the_range() {
    QFETCH(QString, ext);
    QFETCH(bool, numbers);
    QTemporaryDir dir;
    // Frames outside the range are there too and stay out of the movie.
    QVERIFY(write_frames(dir.filePath("comp.%04d." + ext), 1000, 1008));
    const QString nk =
        write_script(dir.filePath("a.nk"), dir.filePath("comp.####." + ext), QStringLiteral("25"));
    QList<long long> progress;
    const PreviewResult r = make({1, nk, "Write1", 1001, 1006, numbers}, &progress);
    QVERIFY2(r.end == PreviewResult::End::Made, qPrintable(r.error));
    QCOMPARE(r.path, dir.filePath("comp_preview.mp4"));
    QVERIFY(!r.numbers_skipped);
    const Probe p = probe(r.path);
    // Six frames at the script's 25, with 65x37 made even as 64x36.
    QCOMPARE(p.frames, 6);
    QCOMPARE(p.rate, QStringLiteral("25/1"));
    QCOMPARE(p.width, 64);
    QCOMPARE(p.height, 36);
    QVERIFY(!progress.isEmpty());
    // The last progress report must equal the frame count of the range.
    QCOMPARE(progress.last(), 6);
    // Nothing but the script and the movie may remain beside the frames, so no temporary file or
    // partial output is left.
    QCOMPARE(leftovers(dir.path(), "comp.*." + ext), (QStringList{"a.nk", "comp_preview.mp4"}));
}

void TestPreviewMovie::second_preview_takes_the_next_free_name() {
    QTemporaryDir dir;
    QVERIFY(write_frames(dir.filePath("comp.%04d.png"), 1, 4));
    // No fps in the script: Nuke's 24.
    const QString nk = write_script(dir.filePath("a.nk"), dir.filePath("comp.####.png"), {});
    const PreviewResult first = make({1, nk, "Write1", 1, 4, false});
    QCOMPARE(first.path, dir.filePath("comp_preview.mp4"));
    // With no fps in the script the movie runs at 24.
    QCOMPARE(probe(first.path).rate, QStringLiteral("24/1"));
    // The hash and the modification time prove that the second run leaves the first movie
    // untouched.
    const QByteArray before = file_hash(first.path);
    const QDateTime modified = QFileInfo(first.path).lastModified();

    const PreviewResult second = make({1, nk, "Write1", 1, 4, false});
    QVERIFY2(second.end == PreviewResult::End::Made, qPrintable(second.error));
    // The taken name gets "(1)" before the extension rather than being overwritten.
    QCOMPARE(second.path, dir.filePath("comp_preview(1).mp4"));
    QCOMPARE(probe(second.path).frames, 4);
    QCOMPARE(file_hash(first.path), before);
    QCOMPARE(QFileInfo(first.path).lastModified(), modified);
}

void TestPreviewMovie::missing_frames_fail_and_leave_nothing() {
    QTemporaryDir dir;
    QVERIFY(write_frames(dir.filePath("comp.%04d.png"), 1, 6));
    // Removing frame 4 leaves 1..3 and 5..6, a gap after three frames.
    QVERIFY(QFile::remove(dir.filePath("comp.0004.png")));
    const QString nk = write_script(dir.filePath("a.nk"), dir.filePath("comp.####.png"), {});

    // ffmpeg stops quietly at the gap: a movie of three frames is not a preview of six.
    const PreviewResult gap = make({1, nk, "Write1", 1, 6, false});
    QCOMPARE(gap.end, PreviewResult::End::Failed);
    // The error must name the made and asked frame counts, 3 of 6.
    QVERIFY2(gap.error.contains(QStringLiteral("3/6")), qPrintable(gap.error));
    // No frame at all: ffmpeg itself fails, and its message says why.
    const PreviewResult none = make({1, nk, "Write1", 20, 25, false});
    QCOMPARE(none.end, PreviewResult::End::Failed);
    QVERIFY(!none.error.isEmpty());
    // Neither failure may leave a partial movie behind.
    QCOMPARE(leftovers(dir.path(), "comp.*.png"), QStringList{"a.nk"});

    // A movie output has no frames to make one of.
    const QString movie = write_script(dir.filePath("m.nk"), dir.filePath("comp.mov"), {});
    const PreviewResult mov = make({1, movie, "Write1", 1, 6, false});
    QCOMPARE(mov.end, PreviewResult::End::Failed);
    QCOMPARE(mov.error, QStringLiteral("输出已是视频文件"));
}

// An ffmpeg without a font for drawtext still makes the movie, without the numbers.
void TestPreviewMovie::no_font_leaves_the_frame_numbers_out() {
#if defined(_WIN32)
    QSKIP("the stand-in ffmpeg is a shell script");
#else
    QTemporaryDir dir;
    // Any call whose arguments mention drawtext prints a font error and exits 1. The test then
    // expects make_preview to still report Made, with numbers_skipped set.
    const QString ffmpeg = fake_ffmpeg(
        dir.filePath("ffmpeg"), "case \"$*\" in *drawtext*) echo '[Parsed_drawtext_1 @ 0x1] "
                                "Cannot find a valid font for the family Sans'; exit 1;; esac");
    const QString nk = write_script(dir.filePath("a.nk"), dir.filePath("comp.####.png"), {});
    std::atomic_bool abort{false};
    // make_preview is called directly so that this script's path is passed as the ffmpeg program.
    const PreviewResult r =
        make_preview({1, nk, "Write1", 1, 3, true}, ffmpeg, abort, [](long long, long long) {});
    QVERIFY2(r.end == PreviewResult::End::Made, qPrintable(r.error));
    QVERIFY(r.numbers_skipped);
    QCOMPARE(r.path, dir.filePath("comp_preview.mp4"));
    // The first message must report the skipped numbers, and the second must give the movie's
    // path.
    QCOMPARE(preview_messages(1, r),
             (QStringList{"任务2 预览视频未加帧号：ffmpeg 没有可用的字体",
                          "任务2 预览视频：" + dir.filePath("comp_preview.mp4")}));
#endif
}

MORVANE_TEST_MAIN(TestPreviewMovie, QCoreApplication)

#include "test_preview_movie.moc"
