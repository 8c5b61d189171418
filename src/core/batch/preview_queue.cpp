/*
 * Makes a preview movie from a finished task's rendered image sequence with ffmpeg, one job at a
 * time on a worker thread. make_preview finds the sequence through the script's Write node and
 * renders into a hidden temporary file. It retries once without frame numbers when ffmpeg reports
 * a font problem, checks that every frame was read, then moves the file to a free name beside the
 * frames. PreviewQueue keeps waiting jobs in order and runs each on a new QThread, relaying
 * progress by queued calls. When a thread ends it emits finished and starts the next job; stop and
 * the destructor raise the shared abort flag and wait.
 */
#include "core/batch/preview_queue.h"

#include "core/media/preview_movie.h"
#include "core/platform/file_move.h"
#include "core/platform/process_group.h"
#include "core/render/output_check.h"
#include "core/render/path_expressions.h"
#include "core/render/script_scanner.h"
#include "core/tools/rename/rename_rules.h"
#include "core/tools/video_convert/ffmpeg_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <utility>

namespace morvane {

namespace {

// An error line shown in the log is cut to this many characters.
constexpr qsizetype MAX_ERROR_TEXT = 300;
// Free names tried when other files keep taking the one chosen.
constexpr int MOVE_TRIES = 100;

// Translates under the same context that the QT_TRANSLATE_NOOP markers in this file name.
QString text(const char* source) {
    return QCoreApplication::translate("morvane::PreviewQueue", source);
}

// The image sequence a job's preview is made from, or why there is none.
struct FoundSource {
    PreviewSource source;
    QString error;
};

// With no node named in the job, every write node of the script is tried in order and disabled
// ones are skipped; a named node is used even when disabled. The first usable output wins,
// otherwise the last rejection reason is returned, or a generic one when none was recorded.
FoundSource find_source(const PreviewJob& job) {
    const QStringList nodes =
        job.node.isEmpty() ? parse_nk(job.nk).write_nodes : QStringList{job.node};
    QString why;
    for (const QString& node : nodes) {
        const WriteOutput out = get_write_output(job.nk, node);
        if ((job.node.isEmpty() && out.disabled) || out.path.isEmpty())
            continue;
        if (is_movie_path(out.path)) {
            why = text(QT_TRANSLATE_NOOP("morvane::PreviewQueue", "输出已是视频文件"));
            continue;
        }
        // An empty reason means the path can be resolved on this platform, and only then are the
        // view paths built.
        QString reason = unresolvable_path_reason(out.path, current_platform());
        // Of several views, the first one's frames make the preview.
        const QStringList paths =
            reason.isEmpty() ? view_paths(out.path, out.views, &reason) : QStringList();
        if (paths.isEmpty()) {
            why = reason;
            continue;
        }
        // ffmpeg needs a pattern with exactly one frame number, so other paths are rejected and
        // the next node is tried.
        if (!ffmpeg_sequence_pattern(paths.first())) {
            why =
                text(QT_TRANSLATE_NOOP("morvane::PreviewQueue", "输出路径不是单个帧号的图像序列"));
            continue;
        }
        FoundSource found;
        found.source.pattern = paths.first();
        // The range comes from the job, not the script; only the frame rate is read from the
        // script.
        found.source.first = job.first;
        found.source.last = job.last;
        found.source.fps = read_script_fps(job.nk);
        return found;
    }
    if (why.isEmpty())
        why = text(QT_TRANSLATE_NOOP("morvane::PreviewQueue", "没有找到输出图像序列"));
    return {{}, why};
}

// A name in `folder` that nothing uses yet, for the movie while ffmpeg writes it.
QString temporary_name(const QString& folder, const QString& base) {
    // The counter is shared by every thread and the process id keeps two processes apart; the loop
    // keeps counting until path_taken reports a free name. The leading dot hides the file on
    // Unix-like systems.
    static std::atomic_int counter{0};
    for (;;) {
        const QString path = QDir(folder).filePath(QStringLiteral(".%1_preview.part-%2-%3.mp4")
                                                       .arg(base)
                                                       .arg(QCoreApplication::applicationPid())
                                                       .arg(counter.fetch_add(1)));
        if (!path_taken(path))
            return path;
    }
}

// How one ffmpeg run ended.
struct Pass {
    enum class End { Ok, Failed, StartFailed, Stopped };
    End end = End::Failed;
    long long frames = 0;      // the last "frame=" it reported
    QString last_error;        // its last line that is not progress
    bool font_trouble = false; // a line named drawtext or fonts
    QString start_error;
};

// Starts ffmpeg with input from the null device and merged output, then reads its lines until it
// ends or `abort` is raised. on_progress gets (frames, total) only when the reported frame count
// changes.
Pass run_ffmpeg(const QString& program, const QStringList& args, long long total,
                const std::atomic_bool& abort,
                const std::function<void(long long, long long)>& on_progress) {
    Pass pass;
    ProcessGroup group; // outlives `child`
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setStandardInputFile(QProcess::nullDevice());
    if (!start_child(child, group, program, args, ChildWindow::NoConsole)) {
        pass.end = Pass::End::StartFailed;
        pass.start_error = child.errorString();
        return pass;
    }
    auto handle = [&](QByteArrayView raw) {
        const QString line = decode_output_line(raw.toByteArray());
        if (line.isEmpty())
            return;
        // "-progress" writes "key=value" lines; everything else is an error message.
        const qsizetype eq = line.indexOf(u'=');
        // A progress line has a nonempty key made only of lowercase letters, digits and
        // underscores before its first '='. For example "frame=24" qualifies, while "Error at x=1"
        // does not, because of the capital and the spaces.
        const bool progress_line =
            eq > 0 && std::all_of(line.begin(), line.begin() + eq,
                                  [](QChar c) { return c.isLower() || c.isDigit() || c == u'_'; });
        if (progress_line) {
            if (line.startsWith(QLatin1String("frame="))) {
                bool ok = false;
                // Skips the six characters of "frame="; for example "frame=  120" gives 120.
                const long long n = line.mid(6).trimmed().toLongLong(&ok);
                if (ok && n != pass.frames) {
                    pass.frames = n;
                    on_progress(n, total);
                }
            }
            return;
        }
        // Each non-progress line replaces the one before, so only the last survives, cut to
        // MAX_ERROR_TEXT characters.
        pass.last_error = line.left(MAX_ERROR_TEXT);
        // Once set, font_trouble stays set for the rest of the run, even if later lines are
        // unrelated.
        if (line.contains(QLatin1String("drawtext"), Qt::CaseInsensitive) ||
            line.contains(QLatin1String("font"), Qt::CaseInsensitive))
            pass.font_trouble = true;
    };
    // Stopped means the abort flag ended the run; that result carries no error text.
    const ChildEnd end = pump_child_lines(child, group, abort, handle);
    if (end == ChildEnd::Stopped) {
        pass.end = Pass::End::Stopped;
        return pass;
    }
    // Only an Exited end counts as Ok. Any other end stays Failed, and if ffmpeg printed nothing,
    // the exit code or, for an abnormal exit, the process error text becomes the message.
    if (end == ChildEnd::Exited)
        pass.end = Pass::End::Ok;
    else if (pass.last_error.isEmpty())
        pass.last_error =
            text(QT_TRANSLATE_NOOP("morvane::PreviewQueue", "ffmpeg 异常退出（%1）"))
                .arg(child.exitStatus() == QProcess::NormalExit ? QString::number(child.exitCode())
                                                                : child.errorString());
    return pass;
}

PreviewResult failed(const QString& why) {
    PreviewResult r;
    r.end = PreviewResult::End::Failed;
    r.error = why;
    return r;
}

} // namespace

PreviewResult make_preview(const PreviewJob& job, const QString& program,
                           const std::atomic_bool& abort,
                           const std::function<void(long long, long long)>& on_progress) {
    const FoundSource found = find_source(job);
    if (!found.error.isEmpty())
        return failed(found.error);
    const PreviewSource& source = found.source;
    const QString ffmpeg = resolve_program(program);
    if (ffmpeg.isEmpty())
        return failed(text(QT_TRANSLATE_NOOP("morvane::PreviewQueue", "找不到 ffmpeg")));
    const QString wanted = preview_file_path(source.pattern);
    const QFileInfo wanted_info(wanted);
    const QString folder = wanted_info.path();
    if (!QFileInfo(folder).isDir())
        return failed(text(QT_TRANSLATE_NOOP("morvane::PreviewQueue", "输出文件夹不存在")));
    // Frames the sequence should hold: first 1001 and last 1100 give 100; a last before the first
    // still gives 1.
    const long long total = std::max(1LL, (long long)source.last - source.first + 1);

    PreviewResult result;
    const QString temp = temporary_name(folder, preview_base_name(source.pattern));
    bool numbers = job.frame_numbers;
    Pass pass =
        run_ffmpeg(ffmpeg, preview_arguments(source, temp, numbers), total, abort, on_progress);
    // The retry happens only for a Failed pass that asked for frame numbers and printed a line
    // naming drawtext or a font. A stopped or unstartable pass is not retried, and the second pass
    // reuses the same temporary name after removing the partial file.
    if (pass.end == Pass::End::Failed && numbers && pass.font_trouble) {
        // Without a font for the frame numbers the movie is still worth making.
        QFile::remove(temp);
        numbers = false;
        result.numbers_skipped = true;
        pass =
            run_ffmpeg(ffmpeg, preview_arguments(source, temp, numbers), total, abort, on_progress);
    }
    switch (pass.end) {
    case Pass::End::Ok:
        break;
    case Pass::End::Stopped:
        QFile::remove(temp); // a cut movie would look like a whole one
        result.end = PreviewResult::End::Stopped;
        return result;
    case Pass::End::StartFailed:
        return failed(text(QT_TRANSLATE_NOOP("morvane::PreviewQueue", "无法启动 ffmpeg：%1"))
                          .arg(pass.start_error));
    case Pass::End::Failed:
        QFile::remove(temp);
        return failed(pass.last_error);
    }
    // For example 57 frames reported out of 100 wanted fails with "57/100", and the partial movie
    // is removed.
    if (pass.frames < total) {
        // ffmpeg ends a sequence quietly at its first missing frame.
        QFile::remove(temp);
        return failed(text(QT_TRANSLATE_NOOP("morvane::PreviewQueue", "只读到 %1/%2 帧（缺帧）"))
                          .arg(pass.frames)
                          .arg(total));
    }
    // next_name gives the next free name from the wanted one and move_no_replace never overwrites.
    // An outcome that is neither Moved nor Failed leads to another try, up to MOVE_TRIES, after
    // which the temporary file is removed.
    for (int i = 0; i < MOVE_TRIES; ++i) {
        const QString name = next_name(folder, wanted_info.fileName());
        const QString dst = QDir(folder).filePath(name);
        const MoveResult moved = move_no_replace(temp, dst);
        if (moved.status == MoveResult::Moved) {
            result.end = PreviewResult::End::Made;
            result.path = dst;
            return result;
        }
        if (moved.status == MoveResult::Failed) {
            QFile::remove(temp);
            return failed(moved.error);
        }
        // Something took the name since it was chosen: the next free one.
    }
    QFile::remove(temp);
    return failed(text(QT_TRANSLATE_NOOP("morvane::PreviewQueue", "没有空闲的文件名")));
}

// `row` is zero-based and shown one higher. The note that frame numbers were skipped comes before
// the line for the outcome.
QStringList preview_messages(int row, const PreviewResult& result) {
    const QString n = QString::number(row + 1);
    QStringList lines;
    if (result.numbers_skipped)
        lines << text(QT_TRANSLATE_NOOP("morvane::PreviewQueue",
                                        "任务%1 预览视频未加帧号：ffmpeg 没有可用的字体"))
                     .arg(n);
    switch (result.end) {
    case PreviewResult::End::Made:
        lines << text(QT_TRANSLATE_NOOP("morvane::PreviewQueue", "任务%1 预览视频：%2"))
                     .arg(n, result.path);
        break;
    case PreviewResult::End::Failed:
        lines << text(QT_TRANSLATE_NOOP("morvane::PreviewQueue", "任务%1 预览视频生成失败：%2"))
                     .arg(n, result.error);
        break;
    case PreviewResult::End::Stopped:
        lines << text(QT_TRANSLATE_NOOP("morvane::PreviewQueue", "任务%1 预览视频已停止")).arg(n);
        break;
    }
    return lines;
}

// The job the thread works on, shared with it.
struct PreviewQueue::Running {
    // Held through shared_ptr by both the queue and the thread's lambda, so the job, its abort
    // flag and its result outlive whichever side lets go first.
    PreviewJob job;
    std::atomic_bool abort{false};
    PreviewResult result;
};

// The ffmpeg program is taken once, at construction; registering PreviewResult lets it travel
// through queued signals.
PreviewQueue::PreviewQueue(QObject* parent) : QObject(parent), program_(ffmpeg_bin()) {
    qRegisterMetaType<PreviewResult>();
}

// Waiting jobs are dropped first so nothing new starts. The running job is aborted and joined, and
// no finished signal is sent for it.
PreviewQueue::~PreviewQueue() {
    waiting_.clear();
    if (thread_) {
        running_->abort = true;
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
}

// A running job counts only while its thread exists, and add uses this to drop a second job for
// the same task.
bool PreviewQueue::holds(TaskId task) const {
    if (running_ && thread_ && running_->job.task == task)
        return true;
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [task](const PreviewJob& j) { return j.task == task; });
}

// A job starts here only when no thread is busy; otherwise on_thread_done starts it after the
// current one.
void PreviewQueue::add(const PreviewJob& job) {
    if (holds(job.task))
        return;
    waiting_.append(job);
    if (!thread_)
        start_next();
}

// An empty queue emits idle instead of starting anything, and started is emitted before the thread
// runs.
void PreviewQueue::start_next() {
    if (waiting_.isEmpty()) {
        Q_EMIT idle();
        return;
    }
    auto running = std::make_shared<Running>();
    running->job = waiting_.takeFirst();
    running_ = running;
    const QString program = program_;
    // The lambda copies the program path and the shared Running record, so the worker thread reads
    // no queue member apart from `this` in the progress callback.
    thread_ = QThread::create([this, running, program] {
        const TaskId task = running->job.task;
        running->result = make_preview(
            running->job, program, running->abort, [this, task](long long done, long long total) {
                // Posted to the queue's thread; dropped if the queue is gone by then.
                QMetaObject::invokeMethod(
                    this, [this, task, done, total] { Q_EMIT progress(task, done, total); },
                    Qt::QueuedConnection);
            });
    });
    connect(thread_, &QThread::finished, this, &PreviewQueue::on_thread_done);
    Q_EMIT started(running->job.task);
    thread_->start();
}

void PreviewQueue::on_thread_done() {
    // This can run twice for one job: directly from stop, then again from the finished signal,
    // which then finds thread_ cleared.
    if (!thread_ || !thread_->isFinished())
        return; // already reported by stop()
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    // running_ is cleared before finished is emitted, so handlers see no job running and holds()
    // no longer reports it.
    const std::shared_ptr<Running> done = std::exchange(running_, nullptr);
    Q_EMIT finished(done->job.task, done->result);
    start_next();
}

// Clears the queue, aborts the running job and waits for it. It then reports the job's result at
// once through on_thread_done, whose start_next emits idle because nothing is left waiting.
void PreviewQueue::stop() {
    waiting_.clear();
    if (!thread_)
        return;
    running_->abort = true;
    thread_->wait();
    on_thread_done();
}

} // namespace morvane
