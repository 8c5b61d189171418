// Output handling speed of the render runner: one million simulator lines (one frame line in
// ten) through run_render, logging to a real file.
#include "common/bench_util.h"
#include "core/render/render_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace morvane;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
