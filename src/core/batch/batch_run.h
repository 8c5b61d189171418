#pragma once

#include "core/batch/row_checks.h"
#include "core/engine/render_engine.h"
#include "core/render/output_check.h"
#include "core/tasks/task_status.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <optional>

namespace morvane {

class TaskList;

// How a batch was started: "开始渲染", "渲染选中" or a single row.
enum class RunScope { All, Selected, Single };

// The jobs a start can run, and the rows it refused.
struct RunPlan {
    QList<RenderJob> jobs;             // in row order
    QHash<TaskId, long long> expected; // task -> frames its job should render
    long long total = 0;
    // In the order the rows were given; rows refused for overlapping outputs follow, by row.
    QList<std::pair<int, RowCheck::Problem>> refused;
    QHash<int, int> overlapping; // a row refused for overlapping outputs -> the other row
};

// The bookkeeping of the batch over a task list: which tasks run, the frames counted against
// the batch total, each task's status through its run, the end of the batch and the stop.
// Tasks can join a running batch, leave it before they start, or be stopped one by one.
// Reports name tasks by id; they are handed in on the thread that owns it, in the order the
// engine sent them.
class BatchRun : public QObject {
    Q_OBJECT
public:
    explicit BatchRun(TaskList& tasks, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(BatchRun)

    // Checks the rows (rows outside the list are skipped): a refused row shows its reason,
    // a usable one waits with its elapsed cell reset. Rows that would write the same files are
    // both refused, each naming the other. Nothing starts here.
    RunPlan plan(const QList<int>& rows);
    // A plan that renders only the frames of `row` whose files are missing or damaged now (the
    // frame check's header and structure), one Nuke call per run of frames. Nothing, with `*check`
    // telling why, when every frame is there or the outputs cannot be checked; a plan with the row
    // refused when the row is not usable.
    std::optional<RunPlan> plan_missing(int row, OutputCheck* check);
    // Starts the bookkeeping of a planned batch: its tasks, the count from zero to its total.
    void begin(const RunPlan& plan, RunScope scope);
    // The planned jobs join the running batch: its total grows by their frames. A task that
    // already ended in this batch runs again.
    void add(const RunPlan& plan);
    // A task that has not started leaves the batch (its row is going away): the total no longer
    // counts its frames. May complete the batch.
    void drop(TaskId task);
    // One task is stopped: its row shows cancelled at once, and its end no longer counts
    // towards the total. Does nothing for a task that has ended.
    void cancel_task(TaskId task);

    // Reports of the engine. A report for a task outside the list is ignored; after a stop, or
    // for a task that was cancelled, stages are ignored.
    void task_started(TaskId task);
    void task_stage(TaskId task, const StageReport& stage);
    void frames_rendered(TaskId task, int count = 1);
    // A task's end; gives the status it now shows. Not cancelled, it fills the count up to
    // its expected frames and may complete the batch.
    TaskStatus task_finished(TaskId task, double seconds, const JobResult& result);

    // Marks every task of the last run (every row when none ran yet) that has not ended as
    // cancelled; later reports of the run can no longer complete it.
    void stop();

    bool stopped() const { return stopped_; }
    bool ever_ran() const { return run_tasks_.has_value(); }
    // The tasks of the run, in the order they joined it.
    QList<TaskId> run_tasks() const { return run_tasks_.value_or(QList<TaskId>()); }
    // The rows of the run's tasks still in the list, in row order.
    QList<int> run_rows() const;
    // The task belongs to the run and has not ended.
    bool holds(TaskId task) const;
    // The task belongs to the run, has not started and has not ended.
    bool waiting(TaskId task) const;
    RunScope scope() const { return scope_; }
    long long done() const { return done_; }
    // The frames really reported rendered: `done` less what the ends of failed tasks filled up.
    long long rendered() const { return rendered_; }
    long long total() const { return total_; }
    // Every row of the run has ended and the count has reached the total.
    bool complete() const;
    // The text that announces the end of this batch.
    QString finish_text() const;
    // "{m} 个任务失败（缺帧 1，报错 1）" over the rows of the run; empty when none failed.
    QString failure_text() const;
    int failed_count() const;

Q_SIGNALS:
    void progress_changed(long long done, long long total);
    // The completion test has passed after a task's end; may come more than once per batch.
    void completed();

private:
    // Moves the jobs whose outputs overlap those of another job of `p` to its refused rows.
    void refuse_overlaps(RunPlan& p);

    // The frames of `task` that will not be rendered leave the total.
    void forget_rest(TaskId task, long long counted);
    void check_complete();

    TaskList& tasks_;
    std::optional<QList<TaskId>> run_tasks_;
    RunScope scope_ = RunScope::All;
    QHash<TaskId, long long> expected_;
    QSet<TaskId> started_;
    QSet<TaskId> finished_;
    QSet<TaskId> cancelled_;
    long long done_ = 0;
    long long rendered_ = 0;
    long long total_ = 0;
    bool stopped_ = false;
};

} // namespace morvane
