// Converts ten one-second 320x240 clips with the converter's default arguments, once through
// ConvertThread and once as the same ffmpeg commands in a shell loop, alternated round by
// round, and prints every round and the medians of each with their ratio.
#include "common/bench_util.h"
#include "core/tools/video_convert/convert_rules.h"
#include "core/tools/video_convert/convert_thread.h"
#include "core/tools/video_convert/ffmpeg_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

using namespace morvane;

namespace {

constexpr int CLIPS = 10;
constexpr int ROUNDS = 7;

bool make_clip(const QString& path) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start("ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1",
             "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:v", "libx264", "-pix_fmt",
             "yuv420p", "-c:a", "aac", "-shortest", path});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// Wall time of one ConvertThread run over `jobs`, in milliseconds; -1 if a job failed.
double time_tool(const QList<ConvertJob>& jobs, qint64* signals_seen) {
    // The converter never replaces a file that appeared after the start: clear the last round's.
    for (const ConvertJob& job : jobs)
        QFile::remove(job.dst);
    ConvertThread th(jobs);
    QEventLoop loop;
    bool failed = false;
    qint64 seen = 0;
    QObject::connect(&th, &ConvertThread::sig_log, &loop, [&](const QString&) { ++seen; });
    QObject::connect(&th, &ConvertThread::sig_prog, &loop, [&](int, int) { ++seen; });
    QObject::connect(&th, &ConvertThread::sig_state, &loop, [&](int, ConvertState state) {
        ++seen;
        failed |= state == ConvertState::Failed;
    });
    QObject::connect(&th, &ConvertThread::sig_done, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    th.start();
    loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    th.wait();
    *signals_seen = seen;
    return failed ? -1 : ms;
}

// Wall time of the same ffmpeg commands run one after another by /bin/sh, in milliseconds.
double time_shell(const QString& script) {
    QProcess sh;
    QElapsedTimer t;
    t.start();
    sh.start("/bin/sh", {script});
    sh.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    return sh.exitCode() == 0 ? ms : -1;
}

using bench::median;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;

    const QStringList args = build_convert_args({}).args;
    const QString ffmpeg = ffmpeg_bin();
    QList<ConvertJob> jobs;
    QString script = QStringLiteral("set -e\n");
    for (int i = 0; i < CLIPS; ++i) {
        const QString src = tmp.filePath(QStringLiteral("clip%1.mov").arg(i));
        if (!make_clip(src)) {
            out << "could not make the test clips with ffmpeg\n";
            return 1;
        }
        const ConvertJob job{i,    src,   tmp.filePath(QStringLiteral("tool%1.mp4").arg(i)),
                             args, "mp4", QString()};
        jobs.append(job);
        ConvertJob shell_job = job;
        shell_job.dst = tmp.filePath(QStringLiteral("shell%1.mp4").arg(i));
        script += display_command_line(build_passes(shell_job, ffmpeg, QString())[0]) +
                  QStringLiteral(" </dev/null >/dev/null 2>&1\n");
    }
    const QString script_path = tmp.filePath("loop.sh");
    {
        QFile f(script_path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(script.toUtf8());
    }

    out << "converting " << CLIPS << " one-second 320x240 clips, default arguments ("
        << args.join(' ') << "), " << ROUNDS << " rounds, alternating\n";
    out.flush();
    time_shell(script_path); // warm the caches
    std::vector<double> tool, shell, cold;
    qint64 signals_seen = 0;
    for (int r = 0; r < ROUNDS; ++r) {
        const double s = time_shell(script_path);
        // Cold: every job asks ffprobe for its duration while ffmpeg runs.
        clear_duration_cache();
        qint64 ignored = 0;
        const double c = time_tool(jobs, &ignored);
        // As in the dialog: the durations were read when the files were added.
        clear_duration_cache();
        for (const ConvertJob& job : jobs)
            probe_duration(job.src);
        const double t = time_tool(jobs, &signals_seen);
        if (s < 0 || t < 0 || c < 0) {
            out << "a conversion failed\n";
            return 1;
        }
        shell.push_back(s);
        tool.push_back(t);
        cold.push_back(c);
        out << QStringLiteral("round %1: shell loop %2 ms, tool %3 ms, tool with cold "
                              "durations %4 ms\n")
                   .arg(r + 1)
                   .arg(s, 0, 'f', 0)
                   .arg(t, 0, 'f', 0)
                   .arg(c, 0, 'f', 0);
        out.flush();
    }
    out.flush();
    const auto n = int(shell.size());
    bench::print_comparison("tool, durations read when the files were added", median(tool),
                            "shell loop", median(shell), "ms", n);
    bench::print_comparison("tool, cold (one ffprobe per job)", median(cold), "shell loop",
                            median(shell), "ms", n);
    out << "signals per tool run: " << signals_seen << "\n";
    return 0;
}
