#include "common/linear_exr.h"
#include "core/media/exr_thumbnail.h"
#include "core/media/view_transform.h"

#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>

using namespace morvane;

namespace {

// The thumbnail's pixel (x, y) as {R, G, B}.
std::array<int, 3> pixel(const ThumbnailImage& t, int x, int y) {
    const auto* p = reinterpret_cast<const unsigned char*>(t.rgb.constData()) +
                    (std::size_t(y) * std::size_t(t.width) + std::size_t(x)) * 3;
    return {p[0], p[1], p[2]};
}

} // namespace

// Linear EXR frames made small through the sRGB view transform.
class TestExrThumbnail : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(dir_.isValid()); }
    void srgb_curve_data();
    void srgb_curve();
    void linear_bands_become_srgb_data();
    void linear_bands_become_srgb();
    void shape_is_kept();
    void unreadable_frames_give_reasons();
    void oversized_header_is_refused();

private:
    QTemporaryDir dir_;
};

void TestExrThumbnail::srgb_curve_data() {
    QTest::addColumn<float>("linear");
    QTest::addColumn<int>("code");
    QTest::newRow("black") << 0.0f << 0;
    QTest::newRow("linear piece") << 0.001f << 3; // 12.92 · 0.001 · 255
    QTest::newRow("joint") << 0.0031308f << 10;   // 0.04045 · 255
    QTest::newRow("mid grey") << 0.18f << 118;
    QTest::newRow("half") << 0.5f << 188;
    QTest::newRow("white") << 1.0f << 255;
    QTest::newRow("over white") << 4.0f << 255;
    QTest::newRow("negative") << -0.5f << 0;
    QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << 0;
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 255;
}

void TestExrThumbnail::srgb_curve() {
    QFETCH(float, linear);
    QFETCH(int, code);
    QCOMPARE(int(srgb_encode(linear)), code);
    QVERIFY(std::abs(int(srgb_encode_fast(linear)) - code) <= 1);
}

void TestExrThumbnail::linear_bands_become_srgb_data() {
    QTest::addColumn<int>("compression");
    QTest::addColumn<bool>("tiled");
    QTest::newRow("zip") << int(Imf::ZIP_COMPRESSION) << false;
    QTest::newRow("none") << int(Imf::NO_COMPRESSION) << false;
    QTest::newRow("piz") << int(Imf::PIZ_COMPRESSION) << false;
    QTest::newRow("dwaa") << int(Imf::DWAA_COMPRESSION) << false;
    QTest::newRow("zip tiled") << int(Imf::ZIP_COMPRESSION) << true;
}

// Four vertical bands, 0.0, 0.18, 1.0 and 4.0, and a blue row at the bottom: each shows as its
// sRGB code value, the one over white clamped.
void TestExrThumbnail::linear_bands_become_srgb() {
    QFETCH(int, compression);
    QFETCH(bool, tiled);
    const QString path = dir_.filePath(QStringLiteral("bands.exr"));
    const float bands[] = {0.0f, 0.18f, 1.0f, 4.0f};
    test::write_linear_exr(
        path, 400, 300,
        [&](int x, int y) -> std::array<float, 3> {
            if (y >= 270)
                return {0.0f, 0.0f, 1.0f};
            const float v = bands[x / 100];
            return {v, v, v};
        },
        Imf::Compression(compression), tiled);
    const ThumbnailImage t = read_exr_thumbnail(path, 40, 30);
    QVERIFY2(t.ok(), qPrintable(t.error));
    QCOMPARE(t.width, 40);
    QCOMPARE(t.height, 30);
    QCOMPARE(t.rgb.size(), 40 * 30 * 3);
    // The middle of each band (DWAA is lossy: one code value either way).
    const int tolerance = compression == Imf::DWAA_COMPRESSION ? 2 : 1;
    const int expected[] = {0, 118, 255, 255};
    for (int band = 0; band < 4; ++band) {
        const auto p = pixel(t, band * 10 + 5, 10);
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::abs(p[std::size_t(c)] - expected[band]) <= tolerance,
                     qPrintable(QStringLiteral("band %1: %2").arg(band).arg(p[std::size_t(c)])));
    }
    QCOMPARE(pixel(t, 20, 29), (std::array<int, 3>{0, 0, 255}));
}

void TestExrThumbnail::shape_is_kept() {
    const QString path = dir_.filePath(QStringLiteral("wide.exr"));
    test::write_linear_exr(path, 512, 128, [](int, int) { return std::array<float, 3>{}; });
    ThumbnailImage t = read_exr_thumbnail(path, 320, 180);
    QCOMPARE(QSize(t.width, t.height), QSize(320, 80));
    // Never larger than the frame.
    t = read_exr_thumbnail(path, 2000, 2000);
    QCOMPARE(QSize(t.width, t.height), QSize(512, 128));
}

// A missing file, a folder, a FIFO, a cut frame and a file that is no EXR each give a reason
// and no picture; none of them blocks or crashes.
void TestExrThumbnail::unreadable_frames_give_reasons() {
    const QString whole = dir_.filePath(QStringLiteral("whole.exr"));
    test::write_linear_exr(whole, 256, 256, [](int x, int y) {
        return std::array<float, 3>{float(x) / 256, float(y) / 256, 0.5f};
    });
    QFile f(whole);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    const QString cut = dir_.filePath(QStringLiteral("cut.exr"));
    QFile c(cut);
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.write(bytes.left(bytes.size() / 2));
    c.close();
    const QString text = dir_.filePath(QStringLiteral("text.exr"));
    QFile t(text);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write("not an image at all\n");
    t.close();
    const QString fifo = dir_.filePath(QStringLiteral("fifo.exr"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    for (const QString& path :
         {dir_.filePath(QStringLiteral("missing.exr")), dir_.path(), fifo, cut, text}) {
        const ThumbnailImage r = read_exr_thumbnail(path, 64, 64);
        QVERIFY2(!r.ok(), qPrintable(path));
        QVERIFY2(!r.error.isEmpty(), qPrintable(path));
        QVERIFY(r.rgb.isEmpty());
    }
    QVERIFY(read_exr_thumbnail(whole, 64, 64).ok());
}

// A header that claims a frame of 1e9 × 1e9 pixels is refused before anything is allocated.
void TestExrThumbnail::oversized_header_is_refused() {
    const QString path = dir_.filePath(QStringLiteral("huge.exr"));
    test::write_linear_exr(path, 16, 16, [](int, int) { return std::array<float, 3>{}; });
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    for (const char* attr : {"dataWindow", "displayWindow"}) {
        const QByteArray key = QByteArray(attr) + '\0' + "box2i" + '\0';
        const qsizetype at = bytes.indexOf(key);
        QVERIFY(at > 0);
        // The size (4 bytes), then min x, min y, max x, max y.
        const qsizetype max_x = at + key.size() + 4 + 8;
        const qint32 huge = 1000000000;
        for (int i = 0; i < 2; ++i)
            memcpy(bytes.data() + max_x + 4 * i, &huge, 4); // little-endian, as EXR stores it
    }
    QVERIFY(f.seek(0));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    const ThumbnailImage r = read_exr_thumbnail(path, 64, 64);
    QVERIFY(!r.ok());
    QVERIFY(!r.error.isEmpty());
}

QTEST_GUILESS_MAIN(TestExrThumbnail)
#include "test_exr_thumbnail.moc"
