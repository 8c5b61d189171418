#include "common/image_files.h"
#include "common/test_env.h"
#include "core/media/frame_check.h"
#include "core/media/movie_probe.h"
#include "core/render/output_check.h"
#include "core/tools/video_convert/ffmpeg_tools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#if !defined(Q_OS_WIN)
#include <sys/stat.h>
#endif

using namespace morvane;
namespace img = morvane::test_images;

namespace {

using Writer = std::function<bool(const std::string&)>;

std::string std_path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

quint64 le64(const QByteArray& b, qsizetype at) {
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | uchar(b[at + i]);
    return v;
}

// Where the chunk table of a single-part EXR with `chunks` chunks starts: its first entry
// points just past the table.
qsizetype exr_table(const QByteArray& b, int chunks) {
    for (qsizetype p = 8; p + 8 <= b.size(); ++p) {
        if (le64(b, p) == quint64(p + 8 * chunks))
            return p;
    }
    return -1;
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.flush();
}

// The writers of whole frames the check must pass, by name and extension.
struct Sample {
    const char* name;
    const char* ext;
    Writer write;
};

QList<Sample> samples() {
    auto exr = [](int compression, bool tiled, int parts) {
        img::ExrLayout l;
        l.compression = compression;
        l.tiled = tiled;
        l.parts = parts;
        return [l](const std::string& p) { return img::write_exr(p, 7, l); };
    };
    return {
        {"EXR none", "exr", exr(img::EXR_NONE, false, 1)},
        {"EXR ZIP", "exr", exr(img::EXR_ZIP, false, 1)},
        {"EXR PIZ", "exr", exr(img::EXR_PIZ, false, 1)},
        {"EXR DWAA", "exr", exr(img::EXR_DWAA, false, 1)},
        {"EXR ZIP tiled", "exr", exr(img::EXR_ZIP, true, 1)},
        {"EXR PIZ tiled", "exr", exr(img::EXR_PIZ, true, 1)},
        {"EXR multi-part", "exr", exr(img::EXR_ZIP, false, 2)},
        {"EXR multi-part tiled", "exr", exr(img::EXR_NONE, true, 3)},
        {"DPX big-endian", "dpx",
         [](const std::string& p) { return img::write_dpx(p, 7, 64, 36, true); }},
        {"DPX little-endian", "DPX",
         [](const std::string& p) { return img::write_dpx(p, 7, 64, 36, false); }},
        {"DPX odd width", "dpx",
         [](const std::string& p) { return img::write_dpx(p, 7, 33, 5, true); }},
        {"PNG", "png", [](const std::string& p) { return img::write_png(p, 7); }},
        {"JPEG", "jpg", [](const std::string& p) { return img::write_jpeg(p, 7); }},
        {"TIFF strips", "tif", [](const std::string& p) { return img::write_tiff(p, 7); }},
        {"TIFF tiles", "tiff",
         [](const std::string& p) { return img::write_tiff(p, 7, 64, 36, true); }},
    };
}

Sample sample(const QString& name) {
    for (const Sample& s : samples()) {
        if (name == QLatin1String(s.name))
            return s;
    }
    return {};
}

} // namespace

// The frame check on real files written by the image libraries: whole frames pass, frames cut
// short or whose header disagrees with their size are bad, and the pixel decode finds damage
// the structure hides.
class TestFrameCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whole_frames_pass_data() {
        QTest::addColumn<QString>("name");
        for (const Sample& s : samples())
            QTest::newRow(s.name) << QString::fromLatin1(s.name);
    }
    void whole_frames_pass() {
        QFETCH(QString, name);
        const Sample s = sample(name);
        const QString path = dir_.filePath(QStringLiteral("whole.0001.") + s.ext);
        QVERIFY(s.write(std_path(path)));
        for (bool pixels : {false, true}) {
            const FrameCheck c = check_frame_file(path, pixels);
            QVERIFY2(c.result == FrameCheck::Result::Good, qPrintable(c.why));
        }
    }

    // Cut at the header, in the middle, near the end and by one byte: always bad, whatever the
    // format, from the structure alone.
    void cut_frames_are_bad_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("keep"); // the part of the file kept
        QTest::addColumn<int>("less");    // bytes cut off the end on top of that
        for (const Sample& s : samples()) {
            const QByteArray n = s.name;
            QTest::newRow(n + ", header only") << QString::fromLatin1(s.name) << 0.0 << -40;
            QTest::newRow(n + ", half") << QString::fromLatin1(s.name) << 0.5 << 0;
            QTest::newRow(n + ", nine tenths") << QString::fromLatin1(s.name) << 0.9 << 0;
            QTest::newRow(n + ", one byte short") << QString::fromLatin1(s.name) << 1.0 << 1;
        }
    }
    void cut_frames_are_bad() {
        QFETCH(QString, name);
        QFETCH(double, keep);
        QFETCH(int, less);
        const Sample s = sample(name);
        const QString path = dir_.filePath(QStringLiteral("cut.0001.") + s.ext);
        QVERIFY(s.write(std_path(path)));
        QFile f(path);
        const qint64 size = keep == 0.0 ? -less : qint64(double(f.size()) * keep) - less;
        QVERIFY(f.resize(size));
        const FrameCheck c = check_frame_file(path, false);
        QCOMPARE(c.result, FrameCheck::Result::Bad);
        QVERIFY(!c.why.isEmpty());
    }

    // A chunk table that a crash left zeroed, or a header whose image is larger than the data
    // written: bad, though every byte of the file is there.
    void header_disagreeing_with_file_is_bad() {
        const QString exr = dir_.filePath(QStringLiteral("table.exr"));
        QVERIFY(img::write_exr(std_path(exr), 1)); // 36 lines of ZIP: three chunks
        QByteArray b = read_all(exr);
        const qsizetype table = exr_table(b, 3);
        QVERIFY(table > 0);
        QVERIFY(check_frame_file(exr, false).result == FrameCheck::Result::Good);
        b.replace(table, 24, QByteArray(24, '\0'));
        QVERIFY(write_all(exr, b));
        QCOMPARE(check_frame_file(exr, false).result, FrameCheck::Result::Bad);

        // One offset past the end.
        QVERIFY(img::write_exr(std_path(exr), 1));
        b = read_all(exr);
        b.replace(table + 16, 8, QByteArray::fromHex("00000000ff000000"));
        QVERIFY(write_all(exr, b));
        QCOMPARE(check_frame_file(exr, false).result, FrameCheck::Result::Bad);

        // A data window taller than the chunks written.
        QVERIFY(img::write_exr(std_path(exr), 1));
        b = read_all(exr);
        const qsizetype dw = b.indexOf(QByteArray("dataWindow\0box2i\0", 17));
        QVERIFY(dw > 0);
        b[dw + 17 + 4 + 12] = char(100); // max y 35 -> 100
        QVERIFY(write_all(exr, b));
        QCOMPARE(check_frame_file(exr, false).result, FrameCheck::Result::Bad);

        // A DPX whose header claims twice the width of the data: its size disagrees.
        const QString dpx = dir_.filePath(QStringLiteral("wide.dpx"));
        QVERIFY(img::write_dpx(std_path(dpx), 1, 64, 36, true));
        b = read_all(dpx);
        b[772 + 3] = char(128);
        QVERIFY(write_all(dpx, b));
        QCOMPARE(check_frame_file(dpx, false).result, FrameCheck::Result::Bad);
        // A DPX shorter than the file size its header declares.
        QVERIFY(img::write_dpx(std_path(dpx), 1, 64, 36, false));
        b = read_all(dpx);
        b[16] = char(uchar(b[16]) + 4);
        QVERIFY(write_all(dpx, b));
        QCOMPARE(check_frame_file(dpx, false).result, FrameCheck::Result::Bad);
    }

    // A header that claims an absurd image is refused at once, never allocated or walked.
    void absurd_sizes_are_refused() {
        const QString dpx = dir_.filePath(QStringLiteral("huge.dpx"));
        QVERIFY(img::write_dpx(std_path(dpx), 1, 64, 36, true));
        QByteArray b = read_all(dpx);
        b.replace(772, 8, QByteArray::fromHex("3b9aca003b9aca00")); // 1e9 x 1e9
        QVERIFY(write_all(dpx, b));
        const QString exr = dir_.filePath(QStringLiteral("huge.exr"));
        QVERIFY(img::write_exr(std_path(exr), 1));
        b = read_all(exr);
        const qsizetype dw = b.indexOf(QByteArray("dataWindow\0box2i\0", 17));
        QVERIFY(dw > 0);
        b.replace(dw + 17 + 4 + 8, 8, QByteArray::fromHex("00ca9a3b00ca9a3b"));
        QVERIFY(write_all(exr, b));
        const QString png = dir_.filePath(QStringLiteral("huge.png"));
        QVERIFY(img::write_png(std_path(png), 1));
        b = read_all(png);
        b.replace(16, 8, QByteArray::fromHex("3b9aca003b9aca00")); // IHDR, its CRC now wrong too
        QVERIFY(write_all(png, b));
        QElapsedTimer t;
        t.start();
        for (const QString& path : {dpx, exr, png}) {
            for (bool pixels : {false, true}) {
                const FrameCheck c = check_frame_file(path, pixels);
                QVERIFY2(c.result == FrameCheck::Result::Bad, qPrintable(path));
            }
        }
        QVERIFY(t.elapsed() < 2000);
    }

    // Compressed data garbled inside a chunk: the structure is whole, the pixels are not.
    void pixel_check_finds_garbled_data_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("where"); // the part of the file garbled
        QTest::newRow("EXR ZIP") << "EXR ZIP" << 0.0;
        QTest::newRow("EXR PIZ tiled") << "EXR PIZ tiled" << 0.5;
        QTest::newRow("PNG") << "PNG" << 0.5;
        QTest::newRow("TIFF strips") << "TIFF strips" << 0.5;
    }
    void pixel_check_finds_garbled_data() {
        QFETCH(QString, name);
        QFETCH(double, where);
        const Sample s = sample(name);
        const QString path = dir_.filePath(QStringLiteral("garbled.") + s.ext);
        QVERIFY(s.write(std_path(path)));
        QByteArray b = read_all(path);
        qsizetype at = qsizetype(double(b.size()) * where);
        if (where == 0.0) {
            // Inside the first ZIP chunk, past its line number and size.
            const qsizetype table = exr_table(b, 3);
            QVERIFY(table > 0);
            at = qsizetype(le64(b, table)) + 8 + 4;
        }
        for (qsizetype i = at; i < at + 24; ++i)
            b[i] = char(b[i] ^ 0x5a);
        QVERIFY(write_all(path, b));
        QVERIFY(check_frame_file(path, false).result == FrameCheck::Result::Good);
        QCOMPARE(check_frame_file(path, true).result, FrameCheck::Result::Bad);
    }

    // Other formats are only counted as present; a FIFO or a folder named like a frame is bad
    // without the check ever waiting on it.
    void unknown_and_irregular_files() {
        const QString cin = dir_.filePath(QStringLiteral("a.0001.cin"));
        QVERIFY(write_all(cin, "not read"));
        QCOMPARE(check_frame_file(cin, true).result, FrameCheck::Result::Unchecked);
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("folder.exr")));
        QCOMPARE(check_frame_file(dir_.filePath(QStringLiteral("folder.exr")), false).result,
                 FrameCheck::Result::Bad);
#if !defined(Q_OS_WIN)
        const QString fifo = dir_.filePath(QStringLiteral("fifo.0001.exr"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QElapsedTimer t;
        t.start();
        QCOMPARE(check_frame_file(fifo, false).result, FrameCheck::Result::Bad);
        QVERIFY(t.elapsed() < 2000);
#endif
    }

    // The output check names the damaged frames apart from the missing ones; only with a content
    // check asked for.
    void output_check_reports_bad_frames() {
        const QString seq = dir_.filePath(QStringLiteral("seq/s.####.png"));
        QDir().mkpath(dir_.filePath(QStringLiteral("seq")));
        const QDateTime start = QDateTime::currentDateTime();
        for (int f : {1, 2, 3, 5})
            QVERIFY(img::write_png(std_path(frame_file_path(seq, f)), f));
        QFile cut(frame_file_path(seq, 3));
        QVERIFY(cut.resize(cut.size() / 2));
        const OutputCheck none = check_output_files(seq, {}, 1, 5, start);
        QCOMPARE(none.missing_frames, QList<int>{4});
        QVERIFY(none.bad_frames.isEmpty());
        const OutputCheck c =
            check_output_files(seq, {}, 1, 5, start, current_platform(), ContentCheck::Structure);
        QCOMPARE(c.verdict, OutputVerdict::Incomplete);
        QCOMPARE(c.missing_frames, QList<int>{4});
        QCOMPARE(c.bad_frames, QList<int>{3});
        QCOMPARE(c.first_bad_file, frame_file_path(seq, 3));
        QVERIFY(!c.first_bad_reason.isEmpty());
        QCOMPARE(frames_to_render_again(c), (QList<int>{3, 4}));
    }

    void movie_frame_count_from_reply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("frames");
        QTest::newRow("nb_frames") << QByteArray(R"({"streams":[{"nb_frames":"48",)"
                                                 R"("avg_frame_rate":"24/1"}]})")
                                   << qint64(48);
        QTest::newRow("duration times rate")
            << QByteArray(R"({"streams":[{"avg_frame_rate":"25/1","duration":"2.000000"}]})")
            << qint64(50);
        QTest::newRow("container duration, r_frame_rate")
            << QByteArray(R"({"streams":[{"avg_frame_rate":"0/0","r_frame_rate":"24000/1001"}],)"
                          R"("format":{"duration":"10.010000"}})")
            << qint64(240);
        QTest::newRow("no video stream") << QByteArray(R"({"streams":[]})") << qint64(0);
        QTest::newRow("no numbers")
            << QByteArray(R"({"streams":[{"nb_frames":"N/A"}]})") << qint64(-1);
        QTest::newRow("not JSON") << QByteArray("Invalid data found") << qint64(-1);
    }
    void movie_frame_count_from_reply() {
        QFETCH(QByteArray, reply);
        QFETCH(qint64, frames);
        QCOMPARE(parse_movie_frame_count(reply), frames);
    }

    // A real movie shorter than its range is bad in every frame; a whole one passes.
    void short_movie_is_bad() {
        if (resolve_program(ffmpeg_bin()).isEmpty() ||
            resolve_program(ffmpeg_bin(QStringLiteral("ffprobe.exe"))).isEmpty())
            QSKIP("ffmpeg and ffprobe are needed");
        const QString movie = dir_.filePath(QStringLiteral("clip.mov"));
        const QDateTime start = QDateTime::currentDateTime();
        QCOMPARE(QProcess::execute(resolve_program(ffmpeg_bin()),
                                   {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                    "testsrc=size=64x36:rate=24", "-frames:v", "3", "-pix_fmt",
                                    "yuv420p", movie}),
                 0);
        QCOMPARE(probe_movie_frames(movie).frames, qint64(3));
        const OutputCheck whole =
            check_output_files(movie, {}, 1, 3, start, current_platform(), ContentCheck::Structure);
        QCOMPARE(whole.verdict, OutputVerdict::Complete);
        const OutputCheck shorter = check_output_files(movie, {}, 1001, 1005, start,
                                                       current_platform(), ContentCheck::Structure);
        QCOMPARE(shorter.bad_frames, (QList<int>{1001, 1002, 1003, 1004, 1005}));
        QCOMPARE(shorter.first_bad_reason, movie_short_text(3, 5));
        // Text in a movie's name: ffprobe cannot read it.
        const QString text = dir_.filePath(QStringLiteral("text.mp4"));
        QVERIFY(write_all(text, "sim frame 1\n"));
        QVERIFY(!probe_movie_frames(text).bad.isEmpty());
    }

private:
    QTemporaryDir dir_;
};

MORVANE_TEST_MAIN(TestFrameCheck, QCoreApplication)
#include "test_frame_check.moc"
