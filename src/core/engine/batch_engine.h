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

    std::optional<JobResult> result(int row) const override;

Q_SIGNALS:
    // The dispatcher of the last batch has ended.
    void dispatcher_ended();

private:
    // What the renders reported since the last delivery, per row.
    struct Pending {
        int frames = 0;
        QList<int> frame_numbers; // of the frames counted that had one
        std::optional<StageReport> stage;
        QStringList notes;
        QList<std::pair<int, QList<FrameSpan>>> retries; // attempt, frames
    };
    // Called on render threads: keeps the report and asks for one delivery, unless one is
    // already on its way. A chatty render then costs the engine's thread one event per
    // delivery, not one per output line.
    void post_stage(int row, const StageReport& stage);
    void post_note(int row, const QString& text);
    void post_retry(int row, int attempt, const QList<FrameSpan>& spans);
    // Sleeps up to `seconds`; false when the batch was stopped meanwhile.
    bool wait_unless_stopped(double seconds) const;
    void post(int row, const std::function<void(Pending&)>& update);
    // On the engine's thread: emits what was posted, in the order rows first reported.
    void deliver_reports();
    struct JobRun;
    // Renders one job, or one chunk of it, with its retries; folds the result into `run`.
    JobOutcome worker(const RenderJob& job, const Launch& batch, JobRun& run);
    void consume(std::shared_ptr<WorkerPool> pool, std::shared_ptr<CompletionQueue> done,
                 std::shared_ptr<const Launch> batch);
    void store_result(int row, JobResult r);
    void join_dispatcher();

    StopEvent& stop_event_;
    ProcessList& processes_;
    mutable QMutex pool_lock_;
    std::shared_ptr<WorkerPool> pool_;
    mutable QMutex results_lock_;
    QHash<int, JobResult> results_;
    QThread* dispatcher_ = nullptr;
    std::atomic<bool> dispatcher_running_{false};
    QMutex reports_lock_;
    QHash<int, Pending> pending_reports_;
    QList<int> pending_order_; // rows in the order they first reported
    bool delivery_requested_ = false;
};

} // namespace morvane
