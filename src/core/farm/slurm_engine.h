#pragma once

#include "core/engine/render_engine.h"
#include "core/farm/batch_record.h"
#include "core/farm/slurm_settings.h"
#include "core/farm/slurm_tools.h"
#include "core/platform/safe_write.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

class QFile;
class QTimer;

namespace morvane {

// Renders a batch on a Slurm cluster: each task becomes one job array with one element per
// chunk, run by a small generated batch script that writes the chunk's output to a log file and
// its exit code to a status file in the farm folder. The engine follows each log as it grows
// with the same line rules, stages, frame counting and error lines as a local render, asks
// squeue for queued and ended elements, judges each chunk on its outputs and retries it as a
// new array for its missing frames. Slurm's tools run without a shell, never blocking the thread
// that owns the engine.
// The queue is live: tasks added to the batch become arrays of their own at once (in the same
// folder, also once every earlier task has ended); pausing holds every array with elements still
// waiting (scontrol hold) and submits new ones held, resuming releases them; stopping one task
// cancels its arrays only. The order of waiting jobs is Slurm's to choose.
class SlurmEngine : public RenderEngine {
    Q_OBJECT
public:
    explicit SlurmEngine(QObject* parent = nullptr);
    ~SlurmEngine() override;
    Q_DISABLE_COPY_MOVE(SlurmEngine)

    void set_settings(const SlurmSettings& settings);
    const SlurmSettings& settings() const { return settings_; }
    void launch(Launch batch) override;
    // Each task becomes a job array of its own at once, with the batch's settings, in the
    // batch's folder; the record names it from then on.
    void add(const QList<RenderJob>& jobs) override;
    // Does nothing: Slurm orders the jobs waiting in its queue by its own priorities, and
    // reordering them (scontrol top) is for the cluster's operators.
    void set_order(const QList<TaskId>& order) override;
    // Cancels the task's arrays with scancel; its end is reported, cancelled, once they have
    // left the queue (or after a bounded wait).
    void cancel_task(TaskId task) override;
    // Holds (scontrol hold) or releases the arrays of the batch with elements still waiting;
    // arrays submitted while paused are submitted held.
    void set_paused(bool paused) override;
    // Cancels every job of the batch with scancel and waits (bounded) until squeue no longer
    // lists them.
    void cancel() override;
    bool busy() const override;
    std::optional<JobResult> result(TaskId task) const override;
    // The folder of the last batch: its scripts, logs, status files and batch.json.
    QString batch_dir() const { return batch_dir_; }

    // Takes up watching a batch that an earlier run of the program left on the cluster, from
    // the record in its folder, which is untrusted: it gives the scripts, frames and Slurm jobs
    // only. The Nuke command, its arguments, the log and the rules' bounds come from `settings`
    // as the user has them now (its jobs are ignored). Its tasks' logs are read again from their
    // start, and what follows (verdicts, retries, cancel) is as for a batch launched here.
    // `row_for` gives the row and task of each recorded script (its key in the record, the row
    // it was launched at for the batch's first tasks, as the second argument), a row below 0 to
    // leave the script out; a task the user stopped is left out without asking. The tasks' starts
    // are reported after the call returns. Arrays the record says were held for a pause stay
    // held until the pause is lifted. False, with `*error` naming the folder and the reason, when
    // the record is refused.
    bool attach(const QString& batch_dir, const Launch& settings,
                const std::function<std::pair<int, TaskId>(const QString&, int)>& row_for,
                QString* error);
    // The batch folders under `farm_dir` whose record says they were still running, newest
    // first. A folder whose record is refused is not listed; `refused` gets why, and `records`
    // the record read for each folder listed.
    static QStringList open_batches(const QString& farm_dir, QStringList* refused = nullptr,
                                    QList<BatchRecord>* records = nullptr);
    // Whether jobs of the batch may still be on the cluster.
    bool jobs_open() const { return running_; }
    // The program ends at once: every job of the batch known so far is cancelled by a scancel
    // that outlives the program, and the record is closed so that no later start offers it.
    void abandon();

private:
    struct Element;
    struct Chunk;
    struct TaskRun;
    struct Submission;
    struct Call;

    // Plans the tasks of `jobs`, reports their starts and submits each as an array.
    void start_tasks(const QList<RenderJob>& jobs, bool dir_ok);
    // Brings the holds of the batch's arrays in line with the pause, one scontrol call at a time.
    void sync_holds();
    // Ends the chunks of a stopped task still on the cluster after the bounded wait.
    void end_cancelled_tasks();
    void submit(Submission* s);
    void on_submitted(Submission* s, int code, const QByteArray& out, const QString& error);
    void poll();
    // Visits every element of a submitted array that has not ended; a retry the visit submits is
    // not visited.
    void for_each_open_element(const std::function<void(Submission&, Element&)>& visit);
    void read_logs();
    void read_element(Element& e, bool final);
    void ask_squeue();
    void on_squeue(const QByteArray& out);
    void element_ended(Element& e, int code);
    void chunk_attempt_ended(Chunk& c);
    void chunk_done(Chunk& c, const JobResult& r);
    void run_tool(const QString& tool, const QStringList& args, SlurmTools::Done done);
    void post_stage(TaskRun& t, const StageReport& stage);
    // Writes batch.json; a write that fails, or a record that would land outside the batch's
    // folder, is reported.
    WriteResult write_batch_record(bool open = true);
    // Writes batch.json after a change that the cluster already has or will have whatever the
    // record says; a failure goes to the render log.
    void update_batch_record();
    // Opens a log or status file of the batch for reading: only a regular file inside the
    // batch's folder, without blocking. Empty on success, else why not.
    QString open_batch_file(QFile& file, const QString& path) const;
    // The node an element ran on, from the file its script wrote; empty when it wrote none that
    // names a host. The file's time, when earlier, becomes the element's start.
    QString read_node(Element& e) const;
    // Fails the unsubmitted elements of `s` with `error`.
    void submit_failed(Submission* s, const QString& error);
    // Gives an element its files and line state.
    void prepare_element(Element& e, const QString& base, int index);
    void finish_if_idle();
    // The batch has ended or been cancelled: its record says so, and `idle` is sent.
    void become_idle();

    SlurmSettings settings_;
    SlurmTools* tools_ = nullptr;
    Launch batch_;
    QString batch_dir_;
    QDateTime started_;
    QList<std::shared_ptr<TaskRun>> tasks_;
    QList<std::shared_ptr<Submission>> submissions_;
    QHash<int, JobResult> results_;
    QTimer* poll_timer_ = nullptr;
    int submission_count_ = 0;
    int tasks_left_ = 0;
    bool running_ = false;
    bool cancelling_ = false;
    bool squeue_busy_ = false;
    bool paused_ = false;
    bool scontrol_busy_ = false;
    bool holds_changed_ = false; // the pause changed while scontrol ran
    double cancel_deadline_ = 0.0;
};

} // namespace morvane
