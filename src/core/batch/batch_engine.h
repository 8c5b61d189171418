#pragma once

#include "core/batch/worker_pool.h"
#include "core/render/process_list.h"
#include "core/render/render_job.h"
#include "core/render/render_runner.h"
#include "core/render/stop_event.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <atomic>
#include <memory>

class QThread;

namespace morvane {

// Frames rendered and return code of one finished job.
struct JobResult {
    int frames = 0;
    int code = 0;
};

// Runs the jobs of a batch on a worker pool with one dispatcher thread, and stops them.
// Reports through the four batch signals, emitted on worker and dispatcher threads.
class BatchEngine : public QObject {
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
    };

    BatchEngine(StopEvent& stop_event, ProcessList& processes, QObject* parent = nullptr);
    ~BatchEngine() override; // stops whatever runs and joins every thread

    // Creates the pool and starts the dispatcher; the caller has checked nothing runs.
    void launch(Launch batch);
    // Shuts the pool down without waiting, cancelling jobs that have not started, and
    // forgets it. Killing the running children is the caller's (through the process list).
    void stop_pool();

    bool has_pool() const;
    bool dispatcher_running() const { return dispatcher_running_.load(); }

    std::optional<JobResult> result(int row) const;
    void clear_results();

Q_SIGNALS:
    void task_started(int row, const QString& name);
    void task_stage(int row, const QString& stage);
    void frame_rendered();
    void task_finished(int row, double seconds);
    // Handing the jobs to the pool failed: the table must be unlocked.
    void submit_failed();
    // The dispatcher of the last batch has ended.
    void dispatcher_ended();

private:
    JobOutcome worker(const RenderJob& job, const Launch& batch);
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
};

} // namespace morvane
