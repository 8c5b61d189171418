// What recording the history costs a batch: 1,000 tasks of 100 frames each, the simulator
// writing each frame's file and printing Nuke's lines ("Writing ... took", "Frame N (i of n)")
// with no delay, every output checked, two workers,
// through the batch controller as the window and the console program run it, with the history
// recorder on (a fresh file each run, the last writes waited for) and off. The two alternate
// run by run (A B A B) and the medians are compared; the process's CPU time is printed too,
// since the wall time of a batch of a thousand processes moves with the machine's load.
//
//   bench_history_overhead [tasks] [frames] [rounds]    1000, 100 and 3 unless given
#include "../../tests/common/test_env.h"
#include "common/bench_util.h"
#include "core/batch/batch_controller.h"
#include "core/history/history_recorder.h"
#include "core/tasks/task_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

using namespace morvane;

namespace {

// User and system seconds of this process so far, its threads included.
double cpu_seconds() {
#if defined(Q_OS_UNIX)
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
#else
    return 0.0;
#endif
}

struct RunFigures {
    double wall = -1.0; // seconds from the start to the end, the history's last writes included
    double cpu = 0.0;   // this process's CPU seconds meanwhile
    long long frames = 0;
};

// One batch of `scripts`, each over 1..`frames`; `history` is the file to record in, or empty
// for none.
RunFigures run_batch(const QStringList& scripts, int frames, const QString& history,
                     const QString& log) {
    TaskList tasks;
    QList<Task> rows;
    for (const QString& nk : scripts) {
        Task t;
        t.nk = nk;
        t.first = QStringLiteral("1");
        t.last = QString::number(frames);
        t.nodes = {QStringLiteral("Write1")};
        t.node = 0;
        rows.append(t);
    }
    tasks.append(rows);
    BatchController controller(tasks);
    std::unique_ptr<HistoryRecorder> recorder;
    if (!history.isEmpty())
        recorder = std::make_unique<HistoryRecorder>(controller, tasks, history);
    LaunchSettings settings;
    settings.nuke = QStringLiteral(MORVANE_NUKE_SIM);
    settings.nuke_args = QStringList();
    settings.threads = 2;
    settings.log_file = log;
    RunFigures out;
    QEventLoop loop;
    QObject::connect(&controller, &BatchController::frame_rendered, &loop,
                     [&out](int, std::optional<int>, long long) { ++out.frames; });
    QObject::connect(&controller, &BatchController::batch_finished, &loop,
                     [&loop](const BatchSummary&) { loop.quit(); });
    QList<int> all;
    for (int i = 0; i < tasks.size(); ++i)
        all << i;
    const double cpu_before = cpu_seconds();
    QElapsedTimer t;
    t.start();
    QObject::connect(&controller, &BatchController::refused, &loop, [](const StartRefusal& r) {
        std::fprintf(stderr, "the batch was refused (%d)\n", int(r.why));
    });
    if (!controller.start(all, RunScope::All, settings))
        return out;
    loop.exec();
    if (recorder) {
        recorder->flush();
        if (recorder->failed()) {
            std::fprintf(stderr, "the history could not be written\n");
            return out;
        }
    }
    out.wall = double(t.nsecsElapsed()) / 1e9;
    out.cpu = cpu_seconds() - cpu_before;
    return out;
}

} // namespace

int main(int argc, char** argv) {
    test::isolate_user_dirs();
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const int count = args.size() > 0 ? std::max(1, args[0].toInt()) : 1000;
    const int frames = args.size() > 1 ? std::max(1, args[1].toInt()) : 100;
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 3;

    QTemporaryDir tmp;
    QStringList scripts;
    for (int i = 0; i < count; ++i) {
        const QString path = tmp.filePath(QStringLiteral("shot_%1.nk").arg(i, 4, 10, QChar(u'0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        // Nuke's lines as fast as the simulator writes the frames, each a small file of its own.
        const QByteArray out = "out/shot_" + QByteArray::number(i) + ".####.exr";
        f.write("Root {\n}\nWrite {\n file " + out + "\n name Write1\n}\n# sim: output " + out +
                "\n# sim: render 0\n");
        scripts << path;
    }
    std::printf("%d tasks of %d frames, the simulator with no delay, two workers; %d rounds, "
                "history on and off alternating\n",
                count, frames, rounds);
    std::fflush(stdout);

    std::vector<double> on_wall, off_wall, on_cpu, off_cpu;
    const long long expected = (long long)count * frames;
    for (int r = 0; r < rounds; ++r) {
        const QString log = tmp.filePath(QStringLiteral("render.log"));
        const QString db = tmp.filePath(QStringLiteral("history-%1.sqlite").arg(r));
        RunFigures on, off;
        // Swap who goes first every other round.
        if (r % 2 == 0) {
            on = run_batch(scripts, frames, db, log);
            off = run_batch(scripts, frames, QString(), log);
        } else {
            off = run_batch(scripts, frames, QString(), log);
            on = run_batch(scripts, frames, db, log);
        }
        if (on.wall < 0 || off.wall < 0 || on.frames != expected || off.frames != expected) {
            std::fprintf(stderr, "a batch failed: %lld and %lld frames of %lld\n", on.frames,
                         off.frames, expected);
            return 1;
        }
        std::printf("round %d: history on %.2f s (CPU %.2f s), off %.2f s (CPU %.2f s); file "
                    "%.1f MB\n",
                    r + 1, on.wall, on.cpu, off.wall, off.cpu, double(QFileInfo(db).size()) / 1e6);
        std::fflush(stdout);
        on_wall.push_back(on.wall);
        off_wall.push_back(off.wall);
        on_cpu.push_back(on.cpu);
        off_cpu.push_back(off.cpu);
        QFile::remove(log);
    }
    const double on = bench::median(on_wall);
    const double off = bench::median(off_wall);
    bench::print_comparison("batch with history", on, "history off", off, "s", rounds);
    std::printf("recording costs %+.2f%% of the batch's wall time  (goal: under 1%%)\n",
                (on - off) / off * 100.0);
    const double cpu = bench::median(on_cpu) - bench::median(off_cpu);
    std::printf("recording's CPU time in this process: %+.2f s, %+.2f%% of the wall time\n", cpu,
                cpu / off * 100.0);
    std::printf("peak memory: %.1f MB\n", bench::peak_memory_mb());
    return 0;
}
