#pragma once

#include "core/batch/batch_run.h"
#include "core/batch/launch_settings.h"
#include "core/batch/preview_queue.h"
#include "core/engine/render_engine.h"
#include "core/render/output_check.h"
#include "core/render/process_list.h"
#include "core/render/stop_event.h"
#include "core/tasks/task_status.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

namespace morvane {

class BatchEngine;
class SlurmEngine;
class TaskList;

// Why a start did not launch anything.
struct StartRefusal {
    enum class Why {
        Busy,          // a batch is running
        Rows,          // rows of the start cannot run: `plan.refused` says which and why
        NoJobs,        // no row could run
        Launch,        // the settings: `launch` says what
        NothingMissing // a missing-frames start found every frame there (or none checkable)
    };
    Why why = Why::Busy;
    RunPlan plan;
    LaunchCheck launch;
    OutputCheck check; // a missing-frames start: what the check of its outputs found
};

// How a batch ended.
struct BatchSummary {
    QString finish;   // "全部渲染完成", "渲染被用户取消", …
    QString failures; // "{m} 个任务失败（…）", empty when none failed
    int done = 0;
    int failed = 0;
    int cancelled = 0;
    double seconds = 0.0;
    bool stopped = false;       // ended by a stop
    bool submit_failed = false; // the engine could not hand its jobs over
};

// Owns a batch from start to end: the batch run over the task list, the engine (the local
// worker pool or the Slurm farm, as the settings say), the stop, and the log lines of the
// batch. The window, the command line and the tests connect to its signals; none of them has a
// start, stop or end of its own.
//
// A running batch is a queue. Rows appended to the task list while it runs join it at the next
// turn of the event loop (so that whoever adds them can set them up first), checked as a start
// checks them; a refused row shows why and is left out. Rows that have not started render in
// table order: moving rows reorders them, removing one takes it out of the batch (a running
// one is stopped first). One task can be stopped, ended rows put back in the queue, and the
// batch paused: nothing new starts until it is resumed. The batch ends when nothing waits and
// nothing runs.
//
// With `preview_after_render` each task that ends done gets a preview movie, made one at a time
// beside the renders; the batch ends once they are made too, or stopped. A preview shows as the
// row's stage while it is made and never changes the task's verdict.
class BatchController : public QObject {
    Q_OBJECT
public:
    explicit BatchController(TaskList& tasks, QObject* parent = nullptr);
    ~BatchController() override; // stops whatever runs and joins every thread
    Q_DISABLE_COPY_MOVE(BatchController)

    // Checks `rows` and the settings and launches their jobs; false, after `refused`, when
    // nothing started.
    bool start(const QList<int>& rows, RunScope scope, const LaunchSettings& settings);
    // Checks the outputs of `row` now and renders only the frames that are missing.
    bool start_missing(int row, const LaunchSettings& settings);
    // Ends the batch early: unstarted jobs are dropped, running ones end with their group, and
    // every row that has not ended is marked cancelled. `finish` is the end's text.
    void stop(const QString& finish = tr("渲染被用户取消"));
    // Takes up the farm batch left running in `folder`: its scripts become rows (existing rows
    // of the same script are reused) and its progress shows as a started batch's. False, after
    // a log line saying why, when the record or the settings are refused.
    bool take_up(const QString& folder, const LaunchSettings& settings);
    // The second interrupt: every local child is killed at once, farm jobs are left alone.
    void abandon();
    // Makes a preview movie of each of `rows` that ended done and is not rendering, one at a
    // time; false, after a log line, when none of them can have one.
    bool make_previews(const QList<int>& rows, const LaunchSettings& settings);
    // A preview of the row's task is being made or waits.
    bool previewing(int row) const;
    // The previews being made: the ffmpeg they start can be changed by tests.
    PreviewQueue& previews() const { return *previews_; }

    // Checks `rows` and adds their jobs to the running batch; refused rows show why and are left
    // out, rows the batch holds already are skipped. False when no job joined.
    bool add(const QList<int>& rows);
    // Stops the task of `row` and only it: its row shows "已取消" and the batch goes on. False
    // when the batch does not hold the row.
    bool stop_task(int row);
    // Puts the ended rows among `rows` (done, failed or cancelled) back to "等待": during a
    // batch they join it, otherwise the next start renders them. Gives the rows put back.
    QList<int> requeue(const QList<int>& rows);
    // Puts every failed row back in the queue and renders it: in the running batch, or in a
    // batch started for them. False, after a log line or a refusal, when nothing was queued.
    bool rerender_failed(const LaunchSettings& settings);
    // Nothing new starts while paused; what runs goes on. Only a running batch pauses.
    void set_paused(bool paused);
    bool paused() const { return paused_; }
    // The running batch holds the row's task and it has not ended.
    bool holds(int row) const;
    // The running batch holds the row's task and it has not started.
    bool waiting(int row) const;

    // A batch is running, or its engine is still winding down.
    bool running() const;
    bool stopping() const { return stopping_; }
    const BatchRun& run() const { return run_; }
    // The engine of the last batch.
    RenderEngine& engine() const { return *active_; }
    // The local children of the running renders.
    const ProcessList& processes() const { return processes_; }
    // Farm jobs of the last batch may still be on the cluster, recorded in `farm_folder()`.
    bool farm_jobs_open() const;
    QString farm_folder() const;
    // The settings the last batch was launched with.
    const LaunchSettings& settings() const { return settings_; }
    // The per-attempt log files of the row's task, oldest first, over every batch that ran it.
    QStringList task_logs(int row) const;

Q_SIGNALS:
    void refused(const StartRefusal& why);
    // A line for the batch's log, in the order things happened.
    void log_line(const QString& message);
    // The jobs are handed to the engine.
    void batch_started(int tasks, long long frames);
    // A task's attempt starts: the first (1) over its range, or a retry over `spans`.
    void task_started(int row, const QString& script_name, int attempt,
                      const QList<FrameSpan>& spans);
    void task_stage(int row, const StageReport& stage);
    // One frame of the task was counted; `number` when its line named it; `counted`: the
    // task's frames counted with this one.
    void frame_rendered(int row, std::optional<int> number, long long counted);
    // Nuke's time for frame `frame` of the row's task ("took <t> seconds"); comes before the
    // frame's frame_rendered.
    void frame_took(int row, int frame, double seconds);
    void progress(long long done, long long total, long long rendered);
    // A line about a task from its engine (why an attempt failed, which frames are tried
    // again); it also goes to `log_line`.
    void task_note(int row, const QString& text);
    // An attempt at a task (or at one chunk of it) ended; comes before the task's end. A farm
    // batch reports one for each array element, with its Slurm job and node.
    void attempt_ended(int row, const AttemptReport& report);
    // An attempt at the row's task keeps its Nuke output in this file of its own.
    void task_log(int row, const QString& path);
    // A task's end, as its row now shows it; its log lines have gone to `log_line`.
    void task_finished(int row, const TaskStatus& status, const JobResult& result, double seconds);
    // A row the stop cancelled whose engine never reported its end; comes before
    // `batch_finished`.
    void task_dropped(int row, double seconds);
    // The engine of the last batch has nothing running or watched any more.
    void idle();
    // The batch has ended, once per batch.
    void batch_finished(const BatchSummary& summary);
    // Rows joined the running batch; `frames` is the batch's total now.
    void tasks_added(const QList<int>& rows, long long frames);
    void paused_changed(bool paused);
    // Making the row's preview movie ended (made, failed or stopped); its log line has gone to
    // `log_line`.
    void preview_finished(int row, const PreviewResult& result);

private:
    bool refuse(StartRefusal r);
    // Hands the planned jobs to the engine the settings name.
    bool launch(const RunPlan& plan, RunScope scope, const LaunchSettings& settings);
    // The bookkeeping of a batch about to run on `engine`.
    void begin(const RunPlan& plan, RunScope scope, RenderEngine* engine);
    RenderEngine* engine_for(const LaunchSettings& settings);
    void connect_engine(RenderEngine* engine);
    void connect_tasks();
    void on_started(TaskId task, const QString& name);
    void on_retried(TaskId task, int attempt, const QList<FrameSpan>& spans);
    void on_stage(TaskId task, const StageReport& stage);
    void on_frames(TaskId task, int count);
    void on_finished(TaskId task, double seconds);
    void on_idle();
    void end(bool submit_failed = false);
    // Queues a preview of the row's task's whole range.
    bool queue_preview(int row, bool frame_numbers);
    void on_preview_stage(TaskId task, long long done, long long total);
    void on_preview_finished(TaskId task, const PreviewResult& result);
    double seconds_since(TaskId task) const;
    // Rows appended during the batch join it.
    void join_appended();
    // Rows about to leave the list leave the batch; a running task among them is stopped.
    void forget_rows(int first, int last);
    // The waiting tasks start in table order.
    void send_order();
    // New jobs must not write the files of a job the batch holds: those are refused.
    void refuse_running_overlaps(RunPlan& plan);

    TaskList& tasks_;
    BatchRun run_;
    StopEvent stop_event_;
    ProcessList processes_;
    BatchEngine* local_ = nullptr;
    SlurmEngine* farm_ = nullptr;
    RenderEngine* active_ = nullptr;
    PreviewQueue* previews_ = nullptr;
    QHash<TaskId, RenderJob> jobs_;     // the jobs of the batch
    QHash<TaskId, QList<int>> numbers_; // frame numbers reported ahead of their count
    QHash<TaskId, double> started_at_;  // tasks started, on the steady clock
    QHash<TaskId, QStringList> logs_;   // per-attempt log files, kept from batch to batch
    QSet<TaskId> reported_;             // tasks whose end was reported
    QList<TaskId> appended_;            // rows appended during the batch, to join it
    int inserting_ = -1;                // the first row of an append under way
    double started_ = 0.0;
    bool live_ = false; // a batch started and has not ended
    bool stopping_ = false;
    bool paused_ = false;
    QString stop_finish_;
    LaunchSettings settings_;

    // The verdicts of the tasks whose preview shows as their stage.
    QHash<TaskId, TaskStatus> verdicts_;
};

} // namespace morvane
