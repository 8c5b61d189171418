#pragma once

#include "core/engine/render_engine.h"
#include "core/engine/worker_pool.h"
#include "core/render/process_list.h"
#include "core/render/render_job.h"
#include "core/render/render_runner.h"
#include "core/render/stop_event.h"

#include <QHash>
#include <QMutex>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace morvane {

// Runs the jobs of a batch on a worker pool with one dispatcher thread, and stops them.
// Reports through the four batch signals, emitted on worker and dispatcher threads.
class BatchEngine : public RenderEngine {
    Q_OBJECT
public:
    BatchEngine(StopEvent& stop_event, ProcessList& processes, QObject* parent = nullptr);
    ~BatchEngine() override; // stops whatever runs and joins every thread

    // Creates the pool and starts the dispatcher; the caller has checked nothing runs.
    void launch(Launch batch) override;
    void add(const QList<RenderJob>& jobs) override;
    void set_order(const QList<TaskId>& order) override;
    void cancel_task(TaskId task) override;
    void set_paused(bool paused) override;
    // Sets the stop flag, shuts the pool down and kills the running children.
    void cancel() override;
    bool busy() const override { return has_pool() || dispatcher_running(); }
    // Shuts the pool down without waiting, cancelling jobs that have not started, and
    // forgets it. Killing the running children is the caller's (through the process list).
    void stop_pool();

    bool has_pool() const;
    bool dispatcher_running() const { return dispatcher_running_.load(); }
    // The children of the running renders.
    const ProcessList& processes() const { return processes_; }

    std::optional<JobResult> result(TaskId task) const override;

Q_SIGNALS:
    // The dispatcher of the last batch has ended.
    void dispatcher_ended();

private:
    // What the renders reported since the last delivery, per task.
    struct Pending {
        int frames = 0;
        QList<int> frame_numbers;                  // of the frames counted that had one
        QList<std::pair<int, double>> frame_tooks; // frame, Nuke's seconds
        std::optional<StageReport> stage;
        QStringList notes;
        QStringList logs;                                // per-attempt log files started
        QList<std::pair<int, QList<FrameSpan>>> retries; // attempt, frames
    };
    // Called on render threads: keeps the report and asks for one delivery, unless one is
    // already on its way. A chatty render then costs the engine's thread one event per
    // delivery, not one per output line.
    void post_stage(TaskId task, const StageReport& stage);
    void post_note(TaskId task, const QString& text);
    void post_retry(TaskId task, int attempt, const QList<FrameSpan>& spans);
    // Sleeps up to `seconds`; false when the batch was stopped meanwhile.
    static bool wait_unless_stopped(const StopEvent& stop, double seconds);
    void post(TaskId task, const std::function<void(Pending&)>& update);
    // On the engine's thread: emits what was posted, in the order rows first reported.
    void deliver_reports();
    struct JobRun;
    struct Feed;
    // Renders one job, or one chunk of it, with its retries; folds the result into `run`.
    JobOutcome worker(const RenderJob& job, const Launch& batch, JobRun& run);
    // Hands the jobs, cut into chunks, to the pool of `feed`; false when the feed's dispatcher
    // has already ended.
    bool submit(Feed& feed, const QList<RenderJob>& jobs);
    // Collects the ends of the feed's jobs until none is left.
    void consume(std::shared_ptr<Feed> feed);
    void store_result(TaskId task, JobResult r);
    void join_dispatcher();

    StopEvent& stop_event_;
    ProcessList& processes_;
    mutable QMutex pool_lock_;
    std::shared_ptr<WorkerPool> pool_;
    std::shared_ptr<Feed> feed_;             // of the last launch
    std::shared_ptr<const Launch> settings_; // the last launch, without its jobs
    bool paused_ = false;
    mutable QMutex results_lock_;
    QHash<int, JobResult> results_;
    QThread* dispatcher_ = nullptr;
    std::atomic<bool> dispatcher_running_{false};
    QMutex reports_lock_;
    QHash<int, Pending> pending_reports_;
    QList<TaskId> pending_order_; // tasks in the order they first reported
    bool delivery_requested_ = false;
};

} // namespace morvane
