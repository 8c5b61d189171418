// Frame check speed: a 1,000-frame task of 2K EXR frames (2048 x 1080, half RGBA, ZIP, flat
// grey so that the files stay small), its outputs checked for existence only (one stat per
// frame) and with the frame check (header and chunk table of each frame), alternated round by
// round (A B A B); the first round and the medians are printed with their ratio. Goal: the
// frame check under twice the existence check. The pixel decode of a few frames is printed too.
//
//   bench_frame_check [frames] [rounds]    1000 and 7 unless given
#include "common/bench_util.h"
#include "core/media/frame_check.h"
#include "core/render/output_check.h"
#include "image_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

using namespace morvane;

namespace {

double ms_since(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    QTemporaryDir dir;
    const QString pattern = dir.filePath(QStringLiteral("comp.####.exr"));
    const QDateTime start = QDateTime::currentDateTime().addSecs(-5);

    test_images::ExrLayout layout;
    layout.width = 2048;
    layout.height = 1080;
    layout.compression = test_images::EXR_ZIP;
    layout.flat = true;
    const QString first = frame_file_path(pattern, 1);
    if (!test_images::write_exr(QFile::encodeName(first).toStdString(), 1, layout)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(first));
        return 1;
    }
    for (int f = 2; f <= frames; ++f) {
        if (!QFile::copy(first, frame_file_path(pattern, f))) {
            std::fprintf(stderr, "cannot copy frame %d\n", f);
            return 1;
        }
    }
    std::printf("%d frames of %lld bytes each (2048x1080 half RGBA, ZIP)\n", frames,
                QFileInfo(first).size());

    auto run = [&](ContentCheck content) {
        QElapsedTimer t;
        t.start();
        const OutputCheck c =
            check_output_files(pattern, {}, 1, frames, start, current_platform(), content);
        const double ms = ms_since(t);
        if (c.verdict != OutputVerdict::Complete)
            std::fprintf(stderr, "unexpected verdict: %lld missing, %lld bad\n",
                         qlonglong(c.missing_frames.size()), qlonglong(c.bad_frames.size()));
        return ms;
    };
    const auto [exists, structure] = bench::interleave(
        rounds, [&] { return run(ContentCheck::None); },
        [&] { return run(ContentCheck::Structure); });
    std::printf("existence check:       first %.2f ms, median %.2f ms, best %.2f ms\n",
                exists.first(), exists.mid(), exists.low());
    std::printf("frame check (header):  first %.2f ms, median %.2f ms, best %.2f ms\n",
                structure.first(), structure.mid(), structure.low());
    std::printf("ratio (medians):       %.2fx (goal: under 2x)\n",
                structure.mid() / std::max(1e-9, exists.mid()));
    std::printf("per frame:             %.1f us existence, %.1f us frame check\n",
                exists.mid() * 1000.0 / frames, structure.mid() * 1000.0 / frames);

    const int decoded = std::min(frames, 20);
    QElapsedTimer t;
    t.start();
    for (int f = 1; f <= decoded; ++f)
        check_frame_file(frame_file_path(pattern, f), true);
    std::printf("pixel decode:          %.2f ms a frame (%d frames)\n", ms_since(t) / decoded,
                decoded);
    return 0;
}
