#pragma once

#include "core/engine/verdict.h"
#include "core/render/render_job.h"
#include "core/render/render_runner.h"
#include "core/render/stage.h"
#include "core/tasks/task_status.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <optional>

namespace morvane {

// How one job ended, after its last attempt.
struct JobResult {
    int frames = 0; // frames counted over every attempt, at most the job's frames
    int code = 0;   // the last non-zero exit code of its last attempt, or 0
    TaskStatus status = TaskStatus::failed();
    QStringList notes; // log lines about its last attempt, to follow the task's end line
    int attempts = 1;
    Failure failure = Failure::Run; // why it failed; None when done
    long long missing = 0;          // frames without a fresh file
    long long bad = 0;              // frames whose fresh file does not read whole
    bool checked = true;            // no output path of its last attempt was left unresolved
};

// How one attempt at a job, or at one chunk of it, ended.
struct AttemptReport {
    int attempt = 1;        // 1 for the first, k + 1 for the k-th retry
    QList<FrameSpan> spans; // the frames it was to render
    int code = 0;           // the last non-zero exit code of its calls, or 0
    QString first_error;    // the first error line it printed
    bool stalled = false;
    Failure failure = Failure::None;
    QDateTime started; // UTC
    QDateTime ended;
    QString log_path;   // the file of its Nuke output, when it has one of its own
    QString slurm_job;  // on a farm: the array element ("123_4") that ran it
    QString slurm_node; // on a farm: the node it ran on, when Slurm said
};

// How the jobs of a batch run: on this machine's worker pool, or on a render farm. The batch
// hands it jobs, watches its reports and cancels it. A failed job is judged and tried again for
// its missing frames as the rules say. Stage, frame and note reports are delivered on the
// engine's own thread, coalesced (the newest stage of a row, the frames counted since the last
// report, every note in order), and always before the task's end.
class RenderEngine : public QObject {
    Q_OBJECT
public:
    // What a batch is launched with.
    struct Launch {
        QList<RenderJob> jobs; // in row order
        QString cmd;
        QStringList front_flags; // user arguments, then the fixed flags
        int workers = 1;
        QString log_file;
        RenderOptions render_options;
        VerdictRules rules;
        // Frames per Nuke call: each job's range is cut into chunks that run as jobs of their
        // own, and the job ends when all of them have; 0 renders a job in one call.
        int chunk_size = 0;
        // The batch's folder of per-attempt logs (see core/render/attempt_log.h); empty: none.
        QString attempt_log_dir;
    };

    using QObject::QObject;

    // Starts the jobs; the caller has checked that nothing runs.
    virtual void launch(Launch batch) = 0;
    // Adds jobs of new tasks to the batch launched last, with its settings; they start after
    // the jobs waiting now (or as `set_order` says). Also when every earlier job has ended.
    virtual void add(const QList<RenderJob>& jobs) = 0;
    // Jobs that have not started start in the order of their tasks in `order`; tasks not named
    // follow in their present order.
    virtual void set_order(const QList<TaskId>& order) = 0;
    // Ends one task of the batch: its waiting work is dropped and its running work ended with
    // its process group (or its farm jobs). Its end is reported, cancelled.
    virtual void cancel_task(TaskId task) = 0;
    // While paused nothing new starts; running work goes on.
    virtual void set_paused(bool paused) = 0;
    // Stops the batch: jobs not started are dropped, running ones are ended.
    virtual void cancel() = 0;
    // Jobs of the last batch are still running or being collected.
    virtual bool busy() const = 0;
    // Outcome of a finished job of the last batch.
    virtual std::optional<JobResult> result(TaskId task) const = 0;

Q_SIGNALS:
    // Reports name the task by its id, never by its row.
    void task_started(int task, const QString& name);
    void task_stage(int task, const StageReport& report);
    void frames_rendered(int task, int count);
    // The numbers of frames about to be reported counted, for those whose line named one;
    // comes just before the frames_rendered report that counts them.
    void frames_numbered(int task, const QList<int>& numbers);
    // Nuke's time for a numbered frame ("took <t> seconds"), when it said; comes just before
    // the frames_numbered report that names the frame.
    void frame_took(int task, int frame, double seconds);
    // Attempt `attempt` (2 for the first retry) at a failed task starts, for these frames.
    void task_retried(int task, int attempt, const QList<FrameSpan>& spans);
    // A log line about a task: why an attempt failed, which frames are tried again.
    void task_note(int task, const QString& text);
    // An attempt (or a chunk's attempt) ended; comes before the task's end.
    void attempt_ended(int task, const AttemptReport& report);
    // An attempt at the task (or at one of its chunks) keeps its Nuke output in this file of
    // its own; comes before the attempt's other reports.
    void attempt_log(int task, const QString& path);
    void task_finished(int task, double seconds);
    // Handing the jobs over failed: the batch will never end by itself.
    void submit_failed();
    // Nothing of the last batch is running or being watched any more (after its end or a
    // cancel).
    void idle();
};

} // namespace morvane

Q_DECLARE_METATYPE(morvane::AttemptReport)
