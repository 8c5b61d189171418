#include "common/linear_exr.h"
#include "gui/media/thumbnail_service.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstring>
#include <tiffio.h>
#include <vector>

using namespace morvane;

namespace {

// A script whose Write node `W` renders to `pattern`.
QString write_script(const QString& path, const QString& pattern) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("Root {\n first_frame 1\n last_frame 10\n}\nWrite {\n file \"" + pattern.toUtf8() +
            "\"\n name W\n}\n");
    return path;
}

// Frame `frame` of a grey sequence: linear frame/10, so each frame shows its own grey.
void write_grey_frame(const QString& pattern, int frame) {
    const float v = float(frame) / 10.0f;
    test::write_linear_exr(
        QString(pattern).replace(QStringLiteral("####"),
                                 QStringLiteral("%1").arg(frame, 4, 10, QChar(u'0'))),
        64, 36, [v](int, int) {
            return std::array<float, 3>{v, v, v};
        });
}

// An 8-bit RGB TIFF of one grey, LZW in strips of 16 rows.
bool write_grey_tiff(const QString& path, int width, int height, unsigned char grey) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<unsigned char> row(std::size_t(width) * 3, grey);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    TIFFClose(tif);
    return ok;
}

// A 10-bit RGB DPX (filled, method A) of `width` × `height` in either byte order, every
// component `value`; `cut` bytes short of its image data.
QByteArray dpx_10bit(int width, int height, unsigned value, bool big, int cut = 0) {
    QByteArray bytes(2048, '\0');
    auto* h = reinterpret_cast<uchar*>(bytes.data());
    const auto put32 = [&](int at, quint32 v) {
        big ? qToBigEndian(v, h + at) : qToLittleEndian(v, h + at);
    };
    const auto put16 = [&](int at, quint16 v) {
        big ? qToBigEndian(v, h + at) : qToLittleEndian(v, h + at);
    };
    std::memcpy(h, big ? "SDPX" : "XPDS", 4);
    const quint32 image_bytes = quint32(width) * quint32(height) * 4;
    put32(4, 2048);
    put32(16, 2048 + image_bytes);
    put16(770, 1);
    put32(772, quint32(width));
    put32(776, quint32(height));
    h[800] = 50; // RGB
    h[803] = 10;
    put16(804, 1);
    put32(808, 2048);
    const quint32 word = (value << 22) | (value << 12) | (value << 2);
    for (int i = 0; i < width * height; ++i) {
        uchar w[4];
        big ? qToBigEndian(word, w) : qToLittleEndian(word, w);
        bytes.append(reinterpret_cast<const char*>(w), 4);
    }
    bytes.chop(cut);
    return bytes;
}

int grey_of(const QPixmap& p) {
    const QImage i = p.toImage();
    return qRed(i.pixel(i.width() / 2, i.height() / 2));
}

} // namespace

// The thumbnails of rows: made off the GUI thread, one per interval per row with the newest
// frame, and kept in a bounded cache.
class TestThumbnailService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void formats_and_sizes();
    void newest_frame_wins_once_per_interval();
    void unreadable_frame_keeps_the_last_picture();
    void cache_is_bounded();

private:
    QTemporaryDir dir_;
    QString pattern_;
    QString nk_;
};

void TestThumbnailService::initTestCase() {
    QVERIFY(dir_.isValid());
    pattern_ = dir_.filePath(QStringLiteral("out/grey.####.exr"));
    QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("out"))));
    for (int f = 1; f <= 10; ++f)
        write_grey_frame(pattern_, f);
    nk_ = write_script(dir_.filePath(QStringLiteral("grey.nk")), pattern_);
    QVERIFY(!nk_.isEmpty());
}

// EXR through the view transform, PNG, JPEG, TIFF and DPX as stored, each at both sizes keeping its
// shape; a format without a reader gives a reason.
void TestThumbnailService::formats_and_sizes() {
    const QString exr = QString(pattern_).replace(QStringLiteral("####"), QStringLiteral("0002"));
    auto made = ThumbnailService::make(exr, QSize(48, 27), QSize(320, 180));
    QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
    QCOMPARE(made.large.size(), QSize(64, 36)); // never larger than the frame
    QCOMPARE(made.small.size(), QSize(48, 27));
    QVERIFY(std::abs(qRed(made.large.pixel(10, 10)) - 124) <= 1); // linear 0.2 → sRGB 124

    QImage stored(640, 360, QImage::Format_RGB32);
    stored.fill(QColor(118, 118, 118));
    for (const char* format : {"png", "jpg"}) {
        const QString path = dir_.filePath(QStringLiteral("stored.") + QLatin1String(format));
        QVERIFY(stored.save(path));
        made = ThumbnailService::make(path, QSize(48, 27), QSize(320, 180));
        QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
        QCOMPARE(made.large.size(), QSize(320, 180));
        QCOMPARE(made.small.size(), QSize(48, 27));
        QVERIFY(std::abs(qRed(made.large.pixel(100, 100)) - 118) <= 1); // no view transform
    }
    const QString tiff = dir_.filePath(QStringLiteral("stored.tif"));
    QVERIFY(write_grey_tiff(tiff, 640, 360, 118));
    made = ThumbnailService::make(tiff, QSize(48, 27), QSize(320, 180));
    QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
    QCOMPARE(made.large.size(), QSize(320, 180));
    QCOMPARE(qRed(made.large.pixel(100, 170)), 118);
    // A TIFF cut short gives a reason, not a picture.
    QFile whole(tiff);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    QFile cut(dir_.filePath(QStringLiteral("cut.tif")));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 3));
    cut.close();
    made = ThumbnailService::make(cut.fileName(), QSize(48, 27), QSize(320, 180));
    QVERIFY(made.large.isNull());
    QVERIFY(!made.error.isEmpty());

    // DPX 10-bit in both byte orders: 472 of 1023 is 118 in 8 bits.
    for (bool big : {true, false}) {
        QFile dpx(dir_.filePath(big ? QStringLiteral("big.dpx") : QStringLiteral("little.dpx")));
        QVERIFY(dpx.open(QIODevice::WriteOnly));
        dpx.write(dpx_10bit(640, 360, 472, big));
        dpx.close();
        made = ThumbnailService::make(dpx.fileName(), QSize(48, 27), QSize(320, 180));
        QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
        QCOMPARE(made.large.size(), QSize(320, 180));
        QCOMPARE(made.large.pixel(160, 90), qRgb(118, 118, 118));
        QVERIFY(dpx.open(QIODevice::WriteOnly));
        dpx.write(dpx_10bit(640, 360, 472, big, 100)); // its last row cut short
        dpx.close();
        made = ThumbnailService::make(dpx.fileName(), QSize(48, 27), QSize(320, 180));
        QVERIFY(made.large.isNull());
        QVERIFY(!made.error.isEmpty());
    }

    QFile other(dir_.filePath(QStringLiteral("frame.xyz")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("x");
    other.close();
    made = ThumbnailService::make(other.fileName(), QSize(48, 27), QSize(320, 180));
    QVERIFY(made.large.isNull());
    QVERIFY(!made.error.isEmpty());
}

// Ten frames reported at once: the first is made at once, the rest wait for the interval and
// only the newest of them is made.
void TestThumbnailService::newest_frame_wins_once_per_interval() {
    ThumbnailService::Limits limits;
    limits.interval_ms = 400;
    ThumbnailService service(limits);
    QSignalSpy ready(&service, &ThumbnailService::ready);
    for (int f = 1; f <= 10; ++f)
        service.request(7, nk_, QStringLiteral("W"), f);
    QCOMPARE(service.started_count(), 1);
    QVERIFY(ready.wait());
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready[0][0].toLongLong(), 7);
    QCOMPARE(grey_of(service.small(7)), 89); // frame 1: linear 0.1
    QCOMPARE(service.started_count(), 1);    // the rest wait for the interval
    QVERIFY(ready.wait());
    QCOMPARE(service.started_count(), 2);
    QCOMPARE(grey_of(service.small(7)), 255); // frame 10: linear 1.0
    QVERIFY(service.tooltip(7, QStringLiteral("<a&b>.nk"))
                .contains(QStringLiteral("data:image/png;base64,")));
    QVERIFY(service.tooltip(7, QStringLiteral("<a&b>.nk"))
                .endsWith(QStringLiteral("&lt;a&amp;b&gt;.nk")));
    // Nothing more is made without a new request.
    QVERIFY(!ready.wait(limits.interval_ms * 2));
    QCOMPARE(service.started_count(), 2);
    // Another row is not held back by this one.
    service.request(8, nk_, QStringLiteral("W"), 5);
    QCOMPARE(service.started_count(), 3);
}

// A frame still being written (cut short) leaves the row's last picture in place.
void TestThumbnailService::unreadable_frame_keeps_the_last_picture() {
    ThumbnailService::Limits limits;
    limits.interval_ms = 0;
    ThumbnailService service(limits);
    QSignalSpy ready(&service, &ThumbnailService::ready);
    service.request(1, nk_, QStringLiteral("W"), 5);
    QVERIFY(ready.wait());
    const int before = grey_of(service.small(1));
    const QString cut_pattern = dir_.filePath(QStringLiteral("cut/grey.####.exr"));
    QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("cut"))));
    QFile cut(QString(cut_pattern).replace(QStringLiteral("####"), QStringLiteral("0006")));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write("\x76\x2f\x31\x01", 4); // the EXR magic number, then nothing
    cut.close();
    const QString cut_nk = write_script(dir_.filePath(QStringLiteral("cut.nk")), cut_pattern);
    service.request(1, cut_nk, QStringLiteral("W"), 6);
    QTRY_COMPARE(service.started_count(), 2);
    QVERIFY(!ready.wait(300));
    QCOMPARE(grey_of(service.small(1)), before);
}

// The cache keeps at most its count and its bytes; the least recently used row goes first.
void TestThumbnailService::cache_is_bounded() {
    ThumbnailService::Limits limits;
    limits.max_entries = 3;
    ThumbnailService service(limits);
    QSignalSpy ready(&service, &ThumbnailService::ready);
    for (qint64 key = 1; key <= 3; ++key) {
        service.request(key, nk_, QStringLiteral("W"), int(key));
        QTRY_COMPARE(ready.size(), int(key));
    }
    QCOMPARE(service.cached_count(), 3);
    QVERIFY(!service.small(1).isNull()); // row 1 used again: row 2 is now the oldest
    service.request(4, nk_, QStringLiteral("W"), 4);
    QTRY_COMPARE(ready.size(), 4);
    QCOMPARE(service.cached_count(), 3);
    QVERIFY(service.small(2).isNull());
    QVERIFY(!service.small(1).isNull());
    QVERIFY(!service.small(4).isNull());
    const qint64 one_row = service.cached_bytes() / 3;
    QVERIFY(one_row > 0);

    // By bytes: room for two rows.
    limits.max_entries = 100;
    limits.max_bytes = one_row * 2 + one_row / 2;
    ThumbnailService small(limits);
    QSignalSpy small_ready(&small, &ThumbnailService::ready);
    for (qint64 key = 1; key <= 4; ++key)
        small.request(key, nk_, QStringLiteral("W"), int(key));
    QTRY_COMPARE(small_ready.size(), 4);
    QCOMPARE(small.cached_count(), 2);
    QVERIFY(small.cached_bytes() <= limits.max_bytes);
    QVERIFY(!small.small(4).isNull());
    QVERIFY(small.small(1).isNull());
}

QTEST_MAIN(TestThumbnailService)
#include "test_thumbnail_service.moc"
