// The thumbnail of a 4K frame: a 4096 × 2160 half RGBA ZIP EXR made into the tooltip's
// 320 × 180 and the table's 48 × 27 pictures, the first call in a fresh process and the median
// of several, against reading the whole frame with OpenEXR's RgbaInputFile (A B A B).
// Goal: the 320 × 180 thumbnail under 100 ms.
#include "common/bench_util.h"
#include "common/linear_exr.h"
#include "core/media/exr_thumbnail.h"

#include <ImfArray.h>
#include <ImfRgbaFile.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <ctime>

using namespace morvane;

namespace {

// CPU time of the whole process (every thread), in ms: on a busy machine the wall time says
// more about the neighbours than about the work.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("comp.1001.exr"));
    const int w = 4096;
    const int h = 2160;
    // A gradient with a little texture, so that ZIP has real work to do.
    test::write_linear_exr(path, w, h, [](int x, int y) {
        const float n = float((x * 7919 + y * 104729) % 97) / 97.0f * 0.02f;
        return std::array<float, 3>{float(x) / 4096.0f + n, float(y) / 2160.0f + n, 0.25f + n};
    });
    std::printf("frame: %dx%d half RGBA ZIP, %.1f MB; %d processors\n", w, h,
                double(QFileInfo(path).size()) / 1e6, QThread::idealThreadCount());

    bench::Rounds large_cpu;
    const auto thumb = [&](int bw, int bh) {
        const double cpu = cpu_ms();
        QElapsedTimer t;
        t.start();
        const ThumbnailImage img = read_exr_thumbnail(path, bw, bh);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (bw == 320)
            large_cpu.values.push_back(cpu_ms() - cpu);
        if (!img.ok())
            std::printf("thumbnail failed: %s\n", qPrintable(img.error));
        return ms;
    };
    const auto whole = [&] {
        QElapsedTimer t;
        t.start();
        Imf::RgbaInputFile in(QFile::encodeName(path).constData());
        const Imath::Box2i dw = in.dataWindow();
        Imf::Array2D<Imf::Rgba> pixels(dw.max.y - dw.min.y + 1, dw.max.x - dw.min.x + 1);
        in.setFrameBuffer(&pixels[0][0] - dw.min.x - dw.min.y * (dw.max.x - dw.min.x + 1), 1,
                          std::size_t(dw.max.x - dw.min.x + 1));
        in.readPixels(dw.min.y, dw.max.y);
        return double(t.nsecsElapsed()) / 1e6;
    };

    const double first = thumb(320, 180);
    const int rounds = 9;
    const auto [large, full] = bench::interleave(
        rounds, [&] { return thumb(320, 180); }, whole);
    bench::Rounds small;
    for (int i = 0; i < rounds; ++i)
        small.values.push_back(thumb(48, 27));
    std::printf("thumbnail 320x180: first %.1f ms, median %.1f ms (best %.1f, worst %.1f) "
                "over %d rounds — goal < 100 ms: %s\n",
                first, large.mid(), large.low(), large.high(), rounds,
                large.mid() < 100.0 ? "met" : "MISSED");
    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray loadavg = load.open(QIODevice::ReadOnly) ? load.readLine().trimmed() : "?";
    std::printf("thumbnail 320x180 CPU time (both threads): median %.1f ms (load average %s)\n",
                large_cpu.mid(), loadavg.constData());
    std::printf("thumbnail 48x27:   median %.1f ms (reads only the chunks of its 27 lines)\n",
                small.mid());
    std::printf("whole frame with RgbaInputFile (same rounds, alternated): median %.1f ms\n",
                full.mid());
    std::printf("peak memory: %.0f MB\n", bench::peak_memory_mb());
    return 0;
}
