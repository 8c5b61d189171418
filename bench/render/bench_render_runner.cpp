// Output handling speed of the render runner on Nuke's real console form: the simulator
// renders a range as fast as it can ("Writing /shots/out/comp.0001.exr took 0.42 seconds",
// then "Frame N (i of n)", one million lines by default), and each figure stands beside the
// same simulator output piped straight into a file, alternated round by round (A B A B), so that
// the ratio holds on a busy machine too. Every figure is the median of the rounds, the first
// round included; the first round is also shown on its own.
//
//   bench_render_runner [lines] [rounds]
//       run_render in this process, logging to a real file (1000000 lines, 5 rounds unless
//       given), against the simulator > file
//   bench_render_runner cli [lines] [rounds]
//       the whole `morvane-cli render` process on the same output (logging, its terminal view
//       on a file), against the simulator > file
//   bench_render_runner endless [MB] [text] [rounds]
//       output without any line end: MB (default 400) of text (default "进度.", non-ASCII
//       being the costly case), then one frame line, through run_render (3 rounds unless
//       given), against the simulator > file; and this process's peak memory above its start
#include "../../tests/common/test_env.h"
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

using namespace morvane;

namespace {

double seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// The simulator's output for `args` piped straight into a file; seconds, -1 when it failed.
double simulator_to_file(const QString& sim, const QStringList& args, const QString& file) {
    QFile::remove(file);
    QProcess p;
    p.setStandardOutputFile(file);
    QElapsedTimer t;
    t.start();
    p.start(sim, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1.0;
    return seconds(t);
}

// One run of run_render over `nk`; seconds. `counted` is false when a frame was not counted
// exactly once.
double runner_once(const QString& sim, const QString& nk, int frames, const QString& log,
                   bool* counted) {
    QFile::remove(log);
    StopEvent stop;
    ProcessList list;
    long calls = 0;
    long stages = 0;
    QElapsedTimer t;
    t.start();
    const RenderResult r = run_render(
        sim, nk, 1, frames, QString(), [&](std::optional<int>) { ++calls; },
        [&](const StageReport&) { ++stages; }, log, stop, &list, {QStringLiteral("--cont")},
        frames);
    const double s = seconds(t);
    *counted = *counted && r.frames_rendered == frames && calls == frames;
    std::printf("  run_render        %.3f s  frames %d, progress calls %ld, stage reports %ld, "
                "log %.1f MB\n",
                s, r.frames_rendered, calls, stages, double(QFile(log).size()) / 1e6);
    return s;
}

// Prints the first round and the median of the rounds of `a` against `b`, as rates of `amount`
// (`unit` per second).
void compare(const char* what, const char* alternative, const bench::Rounds& a,
             const bench::Rounds& b, double amount, const char* unit, int rounds,
             const char* goal_first, const char* goal_mid) {
    const auto rate = [amount](double s) { return s > 0 ? amount / s : 0.0; };
    bench::print_comparison((std::string(what) + ", first round").c_str(), rate(a.first()),
                            (std::string(alternative) + ", first round").c_str(), rate(b.first()),
                            unit, 1, goal_first);
    // The median of the times gives the median rate.
    bench::print_comparison(what, rate(a.mid()), alternative, rate(b.mid()), unit, rounds,
                            goal_mid);
}

// A script whose render is `lines` lines of Nuke's console form; its frame count.
int burst_script(const QString& nk, long lines) {
    // One "Writing" line and one "Frame" line per frame, and the closing total line.
    const int frames = int(std::max(1L, lines / 2));
    return write_file(nk, "# sim: burst 1\n") ? frames : -1;
}

int in_process(long want_lines, int rounds) {
    QTemporaryDir dir;
    const QString nk = dir.filePath(QStringLiteral("burst.nk"));
    const int frames = burst_script(nk, want_lines);
    if (frames < 0)
        return 1;
    const long lines = 2L * frames + 1;
    const QString sim = QStringLiteral(MORVANE_NUKE_SIM);
    const QStringList sim_args = {QStringLiteral("-x"), nk, QStringLiteral("1-%1").arg(frames)};
    std::printf("%ld lines of Nuke console output (%d frames, one Write node), %d rounds\n", lines,
                frames, rounds);
    bool counted = true;
    bool sim_ok = true;
    const auto [runner, pipe] = bench::interleave(
        rounds,
        [&] {
            return runner_once(sim, nk, frames, dir.filePath(QStringLiteral("render.log")),
                               &counted);
        },
        [&] {
            const double s = simulator_to_file(sim, sim_args, dir.filePath(QStringLiteral("raw")));
            sim_ok = sim_ok && s > 0;
            std::printf("  simulator > file  %.3f s\n", s);
            return s;
        });
    compare("run_render", "simulator > file", runner, pipe, double(lines) / 1e6, "M lines/s",
            rounds, ">= 4 M lines/s", ">= 4 M lines/s");
    if (!counted || !sim_ok)
        std::printf("WARNING: a run failed or did not count every frame exactly once\n");
    return counted && sim_ok ? 0 : 1;
}

int whole_cli(long want_lines, int rounds) {
    QTemporaryDir dir;
    const QString nk = dir.filePath(QStringLiteral("burst.nk"));
    const int frames = int(std::max(1L, want_lines / 2));
    // The console program renders scripts with a Write node; its path is an expression, so
    // that the frames the simulator never writes are not looked for.
    if (!write_file(nk, "Write {\n file \"[python nuke.script_directory()]/out/shot.####.exr\"\n"
                        " name Write1\n}\n# sim: burst 1\n"))
        return 1;
    const long lines = 2L * frames + 1;
    const QString sim = QStringLiteral(MORVANE_NUKE_SIM);
    const QString cli = QStringLiteral(MORVANE_CLI);
    const QString range = QStringLiteral("1-%1").arg(frames);
    const QString log = dir.filePath(QStringLiteral("render.log"));
    const QStringList cli_args = {QStringLiteral("render"),
                                  QStringLiteral("--nuke"),
                                  sim,
                                  QStringLiteral("--frames"),
                                  range,
                                  QStringLiteral("--log"),
                                  log,
                                  nk};
    const QStringList sim_args = {QStringLiteral("-x"), nk, range};
    std::printf("morvane-cli render: %ld lines of Nuke console output (%d frames), %d rounds\n",
                lines, frames, rounds);
    bool ok = true;
    const auto [whole, pipe] = bench::interleave(
        rounds,
        [&] {
            QFile::remove(log);
            const double s =
                bench::run_program(cli, cli_args, dir.filePath(QStringLiteral("cli.out")));
            ok = ok && s > 0;
            std::printf("  morvane-cli render %.3f s, log %.1f MB\n", s,
                        double(QFile(log).size()) / 1e6);
            return s;
        },
        [&] {
            const double s = simulator_to_file(sim, sim_args, dir.filePath(QStringLiteral("raw")));
            ok = ok && s > 0;
            std::printf("  simulator > file   %.3f s\n", s);
            return s;
        });
    compare("morvane-cli render", "simulator > file", whole, pipe, double(lines) / 1e6, "M lines/s",
            rounds, "", ">= 4 M lines/s, ratio >= 0.20");
    if (!ok)
        std::printf("WARNING: a run failed\n");
    return ok ? 0 : 1;
}

// Output that never ends a line must not pile up: the runner keeps at most one cut part.
int endless(long mb, const QString& text, int rounds) {
    QTemporaryDir dir;
    const QString nk = dir.filePath(QStringLiteral("endless.nk"));
    if (!write_file(nk, QStringLiteral("# sim: blob %1 %2\n# sim: print \n"
                                       "# sim: print Rendering frame 1\n")
                            .arg(QString::number(mb * 1024 * 1024), text)
                            .toUtf8()))
        return 1;
    const QString sim = QStringLiteral(MORVANE_NUKE_SIM);
    const double before = bench::peak_memory_mb();
    std::printf("%ld MB of \"%s\" without a line end, %d rounds\n", mb, text.toUtf8().constData(),
                rounds);
    bool ok = true;
    const auto [runner, pipe] = bench::interleave(
        rounds,
        [&] {
            StopEvent stop;
            QElapsedTimer t;
            t.start();
            const RenderResult r = run_render(
                sim, nk, 1, 1, QString(), [](std::optional<int>) {}, [](const StageReport&) {},
                dir.filePath(QStringLiteral("render.log")), stop, nullptr,
                {QStringLiteral("--cont")}, 1);
            const double s = seconds(t);
            ok = ok && r.frames_rendered == 1;
            QFile::remove(dir.filePath(QStringLiteral("render.log")));
            std::printf("  run_render        %.3f s, frames counted %d\n", s, r.frames_rendered);
            return s;
        },
        [&] {
            const double s = simulator_to_file(
                sim, {QStringLiteral("--cont"), QStringLiteral("-x"), nk, QStringLiteral("1-1")},
                dir.filePath(QStringLiteral("raw")));
            QFile::remove(dir.filePath(QStringLiteral("raw")));
            ok = ok && s > 0;
            std::printf("  simulator > file  %.3f s\n", s);
            return s;
        });
    compare("run_render, no line end", "simulator > file", runner, pipe, double(mb), "MB/s", rounds,
            ">= 500 MB/s", ">= 500 MB/s");
    const double after = bench::peak_memory_mb();
    std::printf("peak memory: %.1f MB at the start, %.1f MB after the runs: %.1f MB above  "
                "(goal: <= 16 MB above)\n",
                before, after, after - before);
    if (!ok)
        std::printf("WARNING: a run failed or did not count its frame\n");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    morvane::test::isolate_user_dirs();
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const auto arg = [&](int i, long fallback) { return argc > i ? std::atol(argv[i]) : fallback; };
    if (mode == "endless")
        return endless(arg(2, 400), argc > 3 ? QString::fromLocal8Bit(argv[3]) : u"进度."_qs,
                       int(std::max(1L, arg(4, 3))));
    if (mode == "cli")
        return whole_cli(arg(2, 1000000), int(std::max(1L, arg(3, 5))));
    return in_process(arg(1, 1000000), int(std::max(1L, arg(2, 5))));
}
