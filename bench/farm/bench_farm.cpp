// Morvane's own cost on top of Slurm: a batch of one-frame chunks (200 unless told) of a simulator
// that renders at once, in farm mode, against the same renders submitted by a shell loop of
// sbatch calls and waited for with squeue; and how long the engine's thread is kept busy while it
// watches the chunk logs (the longest gap between 5 ms timer ticks). The two alternate round by
// round and their medians are compared. Needs the single-node cluster of scripts/slurm_cluster.sh
// (SLURM_CONF set).
//
//   bench_farm [rounds] [chunks]    2 rounds of 200 chunks unless given (a round of 200 takes
//                                   about a minute and a half on two cores)
#include "../../tests/common/test_env.h"
#include "common/bench_util.h"
#include "core/farm/slurm_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace morvane;

namespace {

using bench::median;

// Seconds for the batch through the farm engine, and the longest event-loop gap in ms.
std::pair<double, double> run_farm(const QString& sim, const QString& nk, const QString& dir,
                                   int chunks) {
    SlurmEngine engine;
    SlurmSettings s;
    s.farm_dir = dir;
    engine.set_settings(s);
    RenderEngine::Launch l;
    l.jobs = {RenderJob{0, nk, 1, chunks, QStringLiteral("Write1"), {}, 1}};
    l.cmd = sim;
    l.front_flags = {QStringLiteral("--cont")};
    l.log_file = dir + QStringLiteral("/render.log");
    l.chunk_size = 1;
    int finished = 0;
    QObject::connect(&engine, &RenderEngine::task_finished, &engine,
                     [&](int, double) { ++finished; });
    QEventLoop loop;
    QObject::connect(&engine, &RenderEngine::idle, &loop, &QEventLoop::quit);
    QElapsedTimer gap;
    double longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6 - 5.0);
        gap.restart();
    });
    QElapsedTimer t;
    t.start();
    gap.start();
    tick.start(5);
    engine.launch(l);
    loop.exec();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    const JobResult r = engine.result(1).value_or(JobResult{});
    if (finished != 1 || r.status != TaskStatus::done() || r.frames != chunks) {
        std::fprintf(stderr, "farm batch did not render every frame (%d frames)\n", r.frames);
        return {-1, longest};
    }
    return {seconds, longest};
}

double run_loop(const QString& sim, const QString& nk, int chunks) {
    const QString loop =
        QStringLiteral(
            "ids=; for i in $(seq 1 %1); do id=$(sbatch --parsable --output=/dev/null --wrap "
            "\"'%2' "
            "--cont -X Write1 '%3' $i\") || exit 1; ids=\"$ids,$id\"; done; ids=${ids#,}; "
            "while [ -n \"$(squeue -h -j \"$ids\" -o %%i)\" ]; do sleep 0.2; done")
            .arg(chunks)
            .arg(sim, nk);
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), loop});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "shell loop failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("SLURM_CONF")) {
        std::fprintf(stderr,
                     "SLURM_CONF is not set: start a cluster with scripts/slurm_cluster.sh\n");
        return 1;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const int chunks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const QString sim = QStringLiteral(MORVANE_NUKE_SIM);
    QTemporaryDir tmp;
    const QString nk = tmp.filePath(QStringLiteral("shot.nk"));
    {
        QFile f(nk);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QStringLiteral("Root {\n first_frame 1\n last_frame %1\n}\n"
                               "Write {\n file out/shot.####.exr\n name Write1\n}\n"
                               "# sim: output out/shot.####.exr\n# sim: render 0\n")
                    .arg(chunks)
                    .toUtf8());
    }
    std::printf(
        "%d chunks of one frame, a simulator that renders at once, one single-node cluster\n",
        chunks);
    std::vector<double> farm_s, loop_s, gaps;
    for (int r = 0; r < rounds; ++r) {
        const QString dir = tmp.filePath(QStringLiteral("farm%1").arg(r));
        std::pair<double, double> f;
        double l;
        if (r % 2 == 0) {
            f = run_farm(sim, nk, dir, chunks);
            l = run_loop(sim, nk, chunks);
        } else {
            l = run_loop(sim, nk, chunks);
            f = run_farm(sim, nk, dir, chunks);
        }
        if (f.first < 0 || l < 0)
            return 1;
        std::printf("round %d: farm mode %.2f s (longest event-loop block %.1f ms), shell loop of "
                    "sbatch %.2f s\n",
                    r + 1, f.first, f.second, l);
        std::fflush(stdout);
        farm_s.push_back(f.first);
        gaps.push_back(f.second);
        loop_s.push_back(l);
    }
    bench::print_comparison("farm mode, whole batch", median(farm_s), "shell loop of sbatch",
                            median(loop_s), "s", rounds, "ratio <= 1.10");
    std::printf("longest event-loop block while watching %d chunk logs: %.1f ms  goal < 30 ms\n",
                chunks, *std::max_element(gaps.begin(), gaps.end()));
    return 0;
}
