// Output handling speed of the render runner on Nuke's real console form: the simulator
// renders a range as fast as it can ("Writing /shots/out/comp.0001.exr took 0.42 seconds",
// then "Frame N (i of n)", one million lines by default) through run_render, logging to a real
// file. Alternated round by round (A B A B) with the same simulator output piped straight into a
// file, so that the ratio to the bare pipe is visible on a busy machine too.
//
//   bench_render_runner [lines] [rounds]    1000000 and 3 unless given
//   bench_render_runner endless [MB] [text]
//                                           peak memory for output without any line end: MB
//                                           (default 400) of text (default "进度.", non-ASCII
//                                           being the costly case), then one frame line
#include "common/bench_util.h"
#include "core/render/render_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace morvane;

namespace {

// Output that never ends a line must not pile up: the runner keeps at most one cut part.
int endless(const QString& sim, long mb, const QString& text) {
    QTemporaryDir dir;
    const QString nk = dir.filePath(QStringLiteral("endless.nk"));
    {
        QFile f(nk);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("# sim: blob %1 %2\n# sim: print \n# sim: print Rendering frame 1\n")
                    .arg(QString::number(mb * 1024 * 1024), text)
                    .toUtf8());
    }
    const double before = bench::peak_memory_mb();
    StopEvent stop;
    QElapsedTimer t;
    t.start();
    const RenderResult r = run_render(
        sim, nk, 1, 1, QString(), [](std::optional<int>) {}, [](const StageReport&) {},
        dir.filePath(QStringLiteral("render.log")), stop, nullptr, {QStringLiteral("--cont")}, 1);
    std::printf("%ld MB of \"%s\" without a line end: %.3f s, frames counted: %d\n", mb,
                text.toUtf8().constData(), double(t.nsecsElapsed()) / 1e9, r.frames_rendered);
    std::printf("peak memory: %.1f MB before the run, %.1f MB after  goal: bounded, not ~2x "
                "the output\n",
                before, bench::peak_memory_mb());
    return 0;
}

double seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "endless")
        return endless(QStringLiteral(MORVANE_NUKE_SIM), argc > 2 ? std::atol(argv[2]) : 400,
                       argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("进度."));
    const long want_lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // One "Writing" line and one "Frame" line per frame, and the closing total line.
    const int frames = int(std::max(1L, want_lines / 2));
    const long lines = 2L * frames + 1;
    QTemporaryDir dir;
    const QString nk = dir.filePath(QStringLiteral("burst.nk"));
    {
        QFile f(nk);
        if (!f.open(QIODevice::WriteOnly) || f.write("# sim: burst 1\n") < 0)
            return 1;
    }
    const QString sim = QStringLiteral(MORVANE_NUKE_SIM);
    const QString range = QStringLiteral("1-%1").arg(frames);

    std::printf("%ld lines of Nuke console output (%d frames, one Write node)\n", lines, frames);
    std::vector<double> runner_s;
    std::vector<double> runner_cpu_s;
    std::vector<double> pipe_s;
    bool counted_all = true;
    for (int round = 0; round < rounds; ++round) {
        // A: the runner, logging every line.
        const QString log = dir.filePath(QStringLiteral("render.log"));
        QFile::remove(log);
        StopEvent stop;
        ProcessList list;
        long calls = 0;
        long stages = 0;
        QElapsedTimer t;
        const std::clock_t cpu0 = std::clock();
        t.start();
        const RenderResult r = run_render(
            sim, nk, 1, frames, QString(), [&](std::optional<int>) { ++calls; },
            [&](const StageReport&) { ++stages; }, log, stop, &list, {QStringLiteral("--cont")},
            frames);
        runner_s.push_back(seconds(t));
        // This process's CPU time, the simulator's not included: on a busy machine, what the
        // runner itself needs.
        runner_cpu_s.push_back(double(std::clock() - cpu0) / CLOCKS_PER_SEC);
        counted_all = counted_all && r.frames_rendered == frames && calls == frames;
        std::printf("  A run_render      %.3f s  %9.0f lines/s  (CPU time %.3f s: %.0f lines/s)  "
                    "frames %d, progress calls %ld, stage reports %ld, log %.1f MB\n",
                    runner_s.back(), double(lines) / runner_s.back(), runner_cpu_s.back(),
                    double(lines) / runner_cpu_s.back(), r.frames_rendered, calls, stages,
                    double(QFile(log).size()) / 1e6);

        // B: the simulator's output piped straight into a file.
        const QString raw = dir.filePath(QStringLiteral("raw.txt"));
        QFile::remove(raw);
        QProcess p;
        p.setStandardOutputFile(raw);
        t.restart();
        p.start(sim, {QStringLiteral("-x"), nk, range});
        p.waitForFinished(-1);
        pipe_s.push_back(seconds(t));
        std::printf("  B simulator > file %.3f s  %9.0f lines/s  %.1f MB\n", pipe_s.back(),
                    double(lines) / pipe_s.back(), double(QFile(raw).size()) / 1e6);
    }
    const double first = runner_s.front();
    const double best = *std::min_element(runner_s.begin(), runner_s.end());
    const double best_pipe = *std::min_element(pipe_s.begin(), pipe_s.end());
    std::printf("run_render first: %.0f lines/s, best: %.0f lines/s  (goal >= 2000000 lines/s)\n",
                double(lines) / first, double(lines) / best);
    std::printf("run_render best by CPU time: %.0f lines/s\n",
                double(lines) / *std::min_element(runner_cpu_s.begin(), runner_cpu_s.end()));
    std::printf("simulator > file best: %.0f lines/s; run_render takes %.2f x its time\n",
                double(lines) / best_pipe, best / best_pipe);
    if (!counted_all)
        std::printf("WARNING: a run did not count every frame exactly once\n");
    std::printf("peak memory: %.1f MB\n", bench::peak_memory_mb());
    return 0;
}
