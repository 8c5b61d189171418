#pragma once

#include "core/render/render_job.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace morvane {

namespace keys {
inline constexpr char PREVIEW_AFTER_RENDER[] =
    "preview_after_render"; // a movie after each done task
inline constexpr char PREVIEW_FRAME_NUMBERS[] = "preview_frame_numbers"; // burnt-in frame numbers
} // namespace keys

// One preview movie to make: the frames of a finished task's range.
struct PreviewJob {
    TaskId task = 0;
    QString nk;
    QString node; // the Write node; empty for the first enabled one that writes an image sequence
    int first = 1;
    int last = 1;
    bool frame_numbers = false; // burn each picture's frame number in
};

// How making one preview ended.
struct PreviewResult {
    enum class End { Made, Failed, Stopped };
    End end = End::Failed;
    QString path;  // Made: the movie
    QString error; // Failed: why, for the log
    bool numbers_skipped =
        false; // frame numbers were asked for, but ffmpeg had no font to draw them
};

// Makes preview movies with ffmpeg, one at a time and on a thread of its own, so that a batch's
// renders are not starved and nothing waits on the caller's thread. Each ffmpeg runs in a
// process group of its own; the stop ends that group. The movie is written under a temporary
// name beside the frames and then moved to the first free "<base>_preview.mp4" (or
// "<base>_preview(i).mp4") without replacing anything; a movie that did not get every frame of
// the range is not kept. Lives on the thread that made it.
class PreviewQueue : public QObject {
    Q_OBJECT
public:
    explicit PreviewQueue(QObject* parent = nullptr);
    // Stops what runs and joins the thread.
    ~PreviewQueue() override;
    Q_DISABLE_COPY_MOVE(PreviewQueue)

    // The ffmpeg to start (a path or a bare name); ffmpeg_bin() unless set.
    void set_program(const QString& program) { program_ = program; }
    // Queues `job` behind the others; a task already waiting or being made is not queued again.
    void add(const PreviewJob& job);
    // A preview is being made or waits.
    bool busy() const { return thread_ != nullptr || !waiting_.isEmpty(); }
    // The task's preview is being made or waits.
    bool holds(TaskId task) const;
    // Drops the waiting jobs, ends the running ffmpeg with its group and waits for its thread;
    // the running job is reported as stopped before this returns.
    void stop();

Q_SIGNALS:
    void started(TaskId task);
    // `done` of the range's `total` frames are encoded.
    void progress(TaskId task, long long done, long long total);
    void finished(TaskId task, const PreviewResult& result);
    // Nothing runs or waits any more.
    void idle();

private:
    struct Running;
    void start_next();
    void on_thread_done();

    QString program_;
    QList<PreviewJob> waiting_;
    QThread* thread_ = nullptr;
    std::shared_ptr<Running> running_;
};

// The log lines of a preview's end for the row's task: "任务{n} 预览视频：{path}", "任务{n}
// 预览视频生成失败：{why}" or "任务{n} 预览视频已停止", after a line saying that the frame
// numbers were left out when they were.
QStringList preview_messages(int row, const PreviewResult& result);

// Makes one preview on the calling thread (the queue's thread runs this): finds the image
// sequence of the job's Write node and the script's frame rate, runs `program` and moves the
// movie into place. `abort` is polled; `on_progress(done, total)` is called as frames are
// encoded.
PreviewResult make_preview(const PreviewJob& job, const QString& program,
                           const std::atomic_bool& abort,
                           const std::function<void(long long, long long)>& on_progress);

} // namespace morvane

Q_DECLARE_METATYPE(morvane::PreviewResult)
