// What the batch engine adds to the renders themselves: 50 simulator renders of 20 frames,
// each writing its 20 files, through BatchEngine with every verdict check on (error lines,
// stall watch, the output files checked after each render), one worker and two, against the
// same commands from a bash loop and from xargs -P 2, every variant logging all output to a
// file; and the console program, `morvane-cli render`, against the same two. The variants alternate
// round by round and the medians are compared, since the machine may be busy with other work.
//
//   bench_batch_overhead [rounds]    5 unless given
#include "../../tests/common/test_env.h"
#include "common/bench_util.h"
#include "core/engine/batch_engine.h"
#include "core/render/process_list.h"
#include "core/render/stop_event.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

using namespace morvane;

namespace {

using bench::median;

constexpr int JOBS = 50;
constexpr int FIRST = 1;
constexpr int LAST = 20;
constexpr int FRAME_MS = 5;

double seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

const QString RANGE = QStringLiteral("%1-%2").arg(FIRST).arg(LAST);
const QString CONT = QStringLiteral("--cont"); // the fixed flag every render gets

// The whole batch through the engine; -1 when a render failed or a frame went uncounted.
double run_engine(const QString& sim, const QStringList& scripts, int workers, const QString& log) {
    StopEvent stop;
    ProcessList processes;
    BatchEngine engine(stop, processes);
    std::atomic<int> finished{0};
    QSemaphore ended;
    // Direct connections: the counter and the end are seen on the reporting threads, so no
    // event loop is needed here. Frames are counted from each job's result.
    QObject::connect(
        &engine, &BatchEngine::task_finished, &engine, [&](int, double) { ++finished; },
        Qt::DirectConnection);
    QObject::connect(
        &engine, &BatchEngine::dispatcher_ended, &engine, [&] { ended.release(); },
        Qt::DirectConnection);
    BatchEngine::Launch batch;
    for (int i = 0; i < scripts.size(); ++i)
        batch.jobs.append(RenderJob{i, scripts[i], FIRST, LAST, QString(), {}, i + 1});
    batch.cmd = sim;
    batch.front_flags = {CONT};
    batch.workers = workers;
    batch.log_file = log;
    QElapsedTimer t;
    t.start();
    engine.launch(batch);
    ended.acquire();
    const double s = seconds(t);
    int frames = 0;
    bool ok = finished.load() == JOBS;
    for (int i = 0; i < scripts.size(); ++i) {
        ok = ok && engine.result(i + 1) && engine.result(i + 1)->code == 0 &&
             engine.result(i + 1)->status == TaskStatus::done() &&
             engine.result(i + 1)->attempts == 1;
        frames += engine.result(i + 1) ? engine.result(i + 1)->frames : 0;
    }
    ok = ok && frames == JOBS * (LAST - FIRST + 1);
    if (!ok)
        std::fprintf(stderr, "engine, %d workers: %d frames, %d tasks finished\n", workers, frames,
                     finished.load());
    return ok ? s : -1.0;
}

} // namespace

int main(int argc, char** argv) {
    test::isolate_user_dirs();
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString sim = QStringLiteral(MORVANE_NUKE_SIM);
    QTemporaryDir tmp;
    QStringList scripts;
    QByteArray list; // NUL-separated, for xargs -0
    for (int i = 0; i < JOBS; ++i) {
        const QString path = tmp.filePath(QStringLiteral("job_%1.nk").arg(i, 2, 10, QChar(u'0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QStringLiteral("Root {\n first_frame %1\n last_frame %2\n}\n"
                               "Write {\n file out/job_%3.####.exr\n name Write1\n}\n"
                               "# sim: output out/job_%3.####.exr\n"
                               "# sim: render %4\n")
                    .arg(FIRST)
                    .arg(LAST)
                    .arg(i)
                    .arg(FRAME_MS)
                    .toUtf8());
        scripts << path;
        list += path.toUtf8() + '\0';
    }
    const QString list_file = tmp.filePath(QStringLiteral("scripts.list"));
    {
        QFile f(list_file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(list);
    }

    // The same command line the engine builds: sim --cont -x script first-last.
    const QString loop = QStringLiteral(
        "sim=$1; range=$2; shift 2; for f in \"$@\"; do \"$sim\" --cont -x \"$f\" \"$range\"; "
        "done");
    const QStringList loop_args =
        QStringList{QStringLiteral("-c"), loop, QStringLiteral("bash"), sim, RANGE} + scripts;
    const QStringList xargs_args = {QStringLiteral("-0"),
                                    QStringLiteral("-P"),
                                    QStringLiteral("2"),
                                    QStringLiteral("-I{}"),
                                    sim,
                                    CONT,
                                    QStringLiteral("-x"),
                                    QStringLiteral("{}"),
                                    RANGE};

    std::printf("%d renders of %d frames, %d ms a frame, each frame a file (simulator: %s)\n", JOBS,
                LAST - FIRST + 1, FRAME_MS, qPrintable(sim));
    std::printf("engine: verdicts on (error lines, stall watch, output check, 1 retry)\n");
    const QString cli = QStringLiteral(MORVANE_CLI);
    const QStringList cli_args = QStringList{QStringLiteral("render"), QStringLiteral("--nuke"),
                                             sim, QStringLiteral("--frames"), RANGE} +
                                 scripts;
    std::printf("floor: %d x %d x %d ms = %.2f s sequential, %.2f s on two workers\n", JOBS,
                LAST - FIRST + 1, FRAME_MS, JOBS * (LAST - FIRST + 1) * FRAME_MS / 1000.0,
                JOBS * (LAST - FIRST + 1) * FRAME_MS / 2000.0);
    std::vector<double> eng1, shell1, eng2, shell2, cli1, cli2;
    for (int r = 0; r < rounds; ++r) {
        const QString log = tmp.filePath(QStringLiteral("round%1.log").arg(r));
        double e1, s1, e2, s2;
        // Swap who goes first every other round.
        if (r % 2 == 0) {
            e1 = run_engine(sim, scripts, 1, log);
            s1 = bench::run_program(QStringLiteral("bash"), loop_args, log);
            e2 = run_engine(sim, scripts, 2, log);
            s2 = bench::run_program(QStringLiteral("xargs"), xargs_args, log, list_file);
        } else {
            s1 = bench::run_program(QStringLiteral("bash"), loop_args, log);
            e1 = run_engine(sim, scripts, 1, log);
            s2 = bench::run_program(QStringLiteral("xargs"), xargs_args, log, list_file);
            e2 = run_engine(sim, scripts, 2, log);
        }
        // The console program, its log beside the others'.
        const double c1 = bench::run_program(
            cli,
            cli_args + QStringList{QStringLiteral("--sequential"), QStringLiteral("--log"), log},
            tmp.filePath(QStringLiteral("cli.out")));
        const double c2 =
            bench::run_program(cli,
                               cli_args + QStringList{QStringLiteral("-j"), QStringLiteral("2"),
                                                      QStringLiteral("--log"), log},
                               tmp.filePath(QStringLiteral("cli.out")));
        if (e1 < 0 || s1 < 0 || e2 < 0 || s2 < 0 || c1 < 0 || c2 < 0)
            return 1;
        cli1.push_back(c1);
        cli2.push_back(c2);
        std::printf("round %d: engine 1 worker %.3f s, bash loop %.3f s, engine 2 workers "
                    "%.3f s, xargs -P 2 %.3f s, morvane-cli --sequential %.3f s, -j 2 %.3f s\n",
                    r + 1, e1, s1, e2, s2, c1, c2);
        std::fflush(stdout);
        eng1.push_back(e1);
        shell1.push_back(s1);
        eng2.push_back(e2);
        shell2.push_back(s2);
        QFile::remove(log);
    }

    std::printf("\nmedians of %d rounds\n", rounds);
    std::printf("sequential: BatchEngine (1 worker)  %.3f s   bash loop    %.3f s   ratio %.3f"
                "  goal <= 1.05\n",
                median(eng1), median(shell1), median(eng1) / median(shell1));
    std::printf("parallel:   BatchEngine (2 workers) %.3f s   xargs -P 2   %.3f s   ratio %.3f"
                "  goal <= 1.05\n",
                median(eng2), median(shell2), median(eng2) / median(shell2));
    std::printf("sequential: morvane-cli render        %.3f s   bash loop    %.3f s   ratio %.3f"
                "  goal <= 1.02\n",
                median(cli1), median(shell1), median(cli1) / median(shell1));
    std::printf("parallel:   morvane-cli render -j 2   %.3f s   xargs -P 2   %.3f s   ratio %.3f"
                "  goal <= 1.02\n",
                median(cli2), median(shell2), median(cli2) / median(shell2));
    std::printf("per render over the shell: %+.1f ms sequential, %+.1f ms parallel (per worker)\n",
                (median(eng1) - median(shell1)) * 1000.0 / JOBS,
                (median(eng2) - median(shell2)) * 1000.0 * 2 / JOBS);
    return 0;
}
