#include "core/tools/video_convert/convert_thread.h"

#include "core/platform/file_identity.h"
#include "core/platform/process_group.h"
#include "core/tools/video_convert/convert_rules.h"
#include "core/tools/video_convert/ffmpeg_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

namespace morvane {

namespace {

// A new empty file in the temporary folder for the GIF palette, left in place for ffmpeg.
QString make_palette_file() {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/morvane-palette-XXXXXX.png"));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    const QString path = file.fileName();
    file.close();
    return path;
}

} // namespace

ConvertThread::ConvertThread(QList<ConvertJob> jobs_in, QObject* parent)
    : QThread(parent), jobs(std::move(jobs_in)) {}

ConvertThread::~ConvertThread() {
    abort();
    wait();
}

void ConvertThread::abort() {
    abort_.store(true);
}

void ConvertThread::run() {
    const QString ffmpeg = ffmpeg_bin();
    for (const ConvertJob& job : jobs) {
        if (abort_.load())
            return;
        run_job(ffmpeg, job);
    }
    if (abort_.load())
        return;
    Q_EMIT sig_done();
}

void ConvertThread::run_job(const QString& ffmpeg, const ConvertJob& job) {
    Q_EMIT sig_state(job.row, ConvertState::Working);
    // ffmpeg only refuses an identical path text; another spelling of the source, or a link
    // to it, would be truncated while it is still being read.
    if (is_same_file(job.src, job.dst)) {
        Q_EMIT sig_state(job.row, ConvertState::Failed);
        Q_EMIT sig_log(
            tr("[Error] 输出文件就是输入文件本身，已跳过以免覆盖源文件：%1").arg(job.dst));
        return;
    }
    // Destinations are planned to names that were free when the run started: a file there now
    // appeared since, and ffmpeg's -y would replace it.
    if (QFileInfo::exists(job.dst)) {
        Q_EMIT sig_state(job.row, ConvertState::Failed);
        Q_EMIT sig_log(tr("[Error] 目标文件在开始后出现，未覆盖：%1").arg(job.dst));
        return;
    }

    // The duration is asked for while ffmpeg already runs; it is first needed by a progress line.
    DurationProbe probe(job.src);

    QString palette;
    bool temp_palette = false;
    if (job.mux == QLatin1String("gif")) {
        palette = make_palette_file();
        temp_palette = !palette.isEmpty();
        if (!temp_palette)
            palette = QStringLiteral("palette.png");
    }

    const QList<QStringList> passes = build_passes(job, ffmpeg, palette);
    bool ok = true;
    for (qsizetype i = 0; i < passes.size() && ok; ++i) {
        const bool last = i + 1 == passes.size();
        Q_EMIT sig_log(display_command_line(passes[i]));
        QString error;
        switch (run_pass(passes[i], job.row, last ? &probe : nullptr, &error)) {
        case PassEnd::Ok:
            break;
        case PassEnd::NotFound:
            Q_EMIT sig_state(job.row, ConvertState::Failed);
            Q_EMIT sig_log(tr("[Error] 找不到 ffmpeg 可执行文件"));
            ok = false;
            break;
        case PassEnd::StartFailed:
            Q_EMIT sig_state(job.row, ConvertState::Failed);
            Q_EMIT sig_log(tr("[Error] 无法启动 ffmpeg：%1").arg(error));
            ok = false;
            break;
        case PassEnd::Failed:
            Q_EMIT sig_state(job.row, ConvertState::Failed);
            ok = false;
            break;
        case PassEnd::Aborted:
            // A half-written output would look like a finished one.
            if (last)
                QFile::remove(job.dst);
            ok = false;
            break;
        }
    }
    if (ok) {
        Q_EMIT sig_state(job.row, ConvertState::Done);
        Q_EMIT sig_prog(job.row, 100);
    }
    if (temp_palette)
        QFile::remove(palette); // best effort
}

ConvertThread::PassEnd ConvertThread::run_pass(const QStringList& argv, int row,
                                               DurationProbe* probe, QString* error) {
    const QString program = resolve_program(argv.first());
    if (program.isEmpty())
        return PassEnd::NotFound;

    // ffmpeg and whatever it starts share one group, which outlives `child`.
    ProcessGroup group;
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setStandardInputFile(QProcess::nullDevice());
    if (!start_child(child, group, program, argv.mid(1), ChildWindow::NoConsole)) {
        *error = child.errorString();
        return PassEnd::StartFailed;
    }

    bool duration_known = false;
    double duration = 0.0;
    auto handle = [&](QByteArrayView raw) {
        const QString line = decode_output_line(raw.toByteArray());
        if (probe && line.contains(QLatin1String("time="))) {
            if (!duration_known) {
                duration = probe->result(&abort_).value_or(0.0);
                duration_known = true;
            }
            if (duration > 0.0) {
                if (const auto seconds = parse_progress_seconds(line))
                    Q_EMIT sig_prog(row, progress_percent(*seconds, duration));
            }
        }
        Q_EMIT sig_log(line);
    };

    switch (pump_child_lines(child, group, abort_, handle)) {
    case ChildEnd::Stopped:
        return PassEnd::Aborted;
    case ChildEnd::Failed:
        return PassEnd::Failed;
    case ChildEnd::Exited:
        break;
    }
    return PassEnd::Ok;
}

} // namespace morvane
