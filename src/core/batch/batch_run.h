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
    QList<RenderJob> jobs;          // in row order
    QHash<int, long long> expected; // row -> frames its job should render
    long long total = 0;
    // In the order the rows were given; rows refused for overlapping outputs follow, by row.
    QList<std::pair<int, RowCheck::Problem>> refused;
    QHash<int, int> overlapping; // a row refused for overlapping outputs -> the other row
};

// The bookkeeping of the batch over a task list: which rows run, the frames counted against
// the batch total, each task's status through its run, the end of the batch and the stop.
// Reports are handed in on the thread that owns it, in the order the engine sent them.
class BatchRun : public QObject {
    Q_OBJECT
public:
    explicit BatchRun(TaskList& tasks, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(BatchRun)

    // Checks the rows (rows outside the list are skipped): a refused row shows its reason,
    // a usable one waits with its elapsed cell reset. Rows that would write the same files are
    // both refused, each naming the other. Nothing starts here.
    RunPlan plan(const QList<int>& rows);
    // A plan that renders only the frames of `row` whose files are missing now, one Nuke call
    // per run of frames. Nothing, with `*check` telling why, when every frame is there or the
    // outputs cannot be checked; a plan with the row refused when the row is not usable.
    std::optional<RunPlan> plan_missing(int row, OutputCheck* check);
    // Starts the bookkeeping of a planned batch: its rows, the count from zero to its total.
    void begin(const RunPlan& plan, RunScope scope);

    // Reports of the engine. A report for a row outside the list is ignored; after a stop, or
    // for a row the stop cancelled, stages are ignored.
    void task_started(int row);
    void task_stage(int row, const StageReport& stage);
    void frames_rendered(int row, int count = 1);
    // A task's end; gives the status it now shows. Not cancelled, it fills the count up to
    // its expected frames and may complete the batch.
    TaskStatus task_finished(int row, double seconds, const JobResult& result);

    // Marks every row of the last run (every row when none ran yet) that has not ended as
    // cancelled; later reports of the run can no longer complete it.
    void stop();

    bool stopped() const { return stopped_; }
    bool ever_ran() const { return run_rows_.has_value(); }
    QList<int> run_rows() const { return run_rows_.value_or(QList<int>()); }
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

    TaskList& tasks_;
    std::optional<QList<int>> run_rows_;
    RunScope scope_ = RunScope::All;
    QHash<int, long long> expected_;
    QSet<int> finished_;
    QSet<int> cancelled_;
    long long done_ = 0;
    long long rendered_ = 0;
    long long total_ = 0;
    bool stopped_ = false;
};

} // namespace morvane
