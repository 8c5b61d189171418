// Output handling speed of the render runner: one million simulator lines (one frame line in
// ten) through run_render, logging to a real file.
//   bench_render_runner [lines]          the flood (default 1000000 lines)
//   bench_render_runner endless [MB] [text]
//                                        peak memory for output without any line end: MB
//                                        (default 400) of text (default "进度.", non-ASCII
//                                        being the costly case), then one frame line
#include "common/bench_util.h"
#include "core/render/render_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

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
        sim, nk, 1, 1, QString(), [] {}, [](const QString&) {},
        dir.filePath(QStringLiteral("render.log")), stop, nullptr, {QStringLiteral("--cont")}, 1);
    std::printf("%ld MB of \"%s\" without a line end: %.3f s, frames counted: %d\n", mb,
                text.toUtf8().constData(), double(t.nsecsElapsed()) / 1e9, r.frames_rendered);
    std::printf("peak memory: %.1f MB before the run, %.1f MB after  goal: bounded, not ~2x "
                "the output\n",
                before, bench::peak_memory_mb());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "endless")
        return endless(QStringLiteral(MORVANE_NUKE_SIM), argc > 2 ? std::atol(argv[2]) : 400,
                       argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("进度."));
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString nk = dir.filePath(QStringLiteral("flood.nk"));
    {
        QFile f(nk);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("# sim: flood %1 10\n").arg(lines).toUtf8());
    }
    const QString sim = QStringLiteral(MORVANE_NUKE_SIM);

    // The simulator alone, its output thrown away: the floor for any reader.
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(sim, {QStringLiteral("-x"), nk, QStringLiteral("1-100000")});
    p.waitForFinished(-1);
    const double sim_s = double(t.nsecsElapsed()) / 1e9;

    const QString log = dir.filePath(QStringLiteral("render.log"));
    StopEvent stop;
    ProcessList list;
    long calls = 0;
    long stages = 0;
    t.restart();
    const RenderResult r = run_render(
        sim, nk, 1, 100000, QString(), [&] { ++calls; }, [&](const QString&) { ++stages; }, log,
        stop, &list, {QStringLiteral("--cont")}, 100000);
    const double run_s = double(t.nsecsElapsed()) / 1e9;

    std::printf("lines: %ld, frames counted: %d, progress calls: %ld, stage reports: %ld\n", lines,
                r.frames_rendered, calls, stages);
    std::printf("log file: %.1f MB\n", double(QFile(log).size()) / 1e6);
    std::printf("simulator alone: %.3f s (%.0f lines/s)\n", sim_s, double(lines) / sim_s);
    std::printf("run_render:      %.3f s (%.0f lines/s)  goal >= 500000 lines/s\n", run_s,
                double(lines) / run_s);
    std::printf("peak memory: %.1f MB\n", bench::peak_memory_mb());
    return 0;
}
