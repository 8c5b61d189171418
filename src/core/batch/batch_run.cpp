/*
 * Plans which rows of a TaskList a batch can run and then keeps the batch's books as the engine
 * reports on each task. plan and plan_missing check rows, set refused rows to failed and usable
 * ones to waiting, and drop pairs whose outputs overlap. begin, add, drop and cancel_task shape
 * the run's task set and frame total. The report methods move statuses and the done count, and
 * task_finished decides when completed is emitted. stop marks everything unfinished cancelled and,
 * by making holds false, stops later reports from changing the count.
 */
#include "core/batch/batch_run.h"

#include "core/batch/batch_messages.h"
#include "core/engine/verdict.h"
#include "core/render/output_check.h"
#include "core/tasks/task_list.h"

#include <QDateTime>
#include <algorithm>

namespace morvane {

namespace {

TaskStatus::Reason reason_of(RowCheck::Problem p) {
    switch (p) {
    case RowCheck::Problem::First:
        return TaskStatus::Reason::BadFirst;
    case RowCheck::Problem::Last:
        return TaskStatus::Reason::BadLast;
    case RowCheck::Problem::Range:
        return TaskStatus::Reason::BadRange;
    // Any problem other than a bad first, last or range maps to a missing script.
    default:
        return TaskStatus::Reason::ScriptMissing;
    }
}

} // namespace

BatchRun::BatchRun(TaskList& tasks, QObject* parent) : QObject(parent), tasks_(tasks) {}

// Rows given in any order are checked one by one; usable rows are set waiting, not started and
// with no elapsed time, and their job takes the task's id. Jobs are sorted by row before overlaps
// are removed, so the total at the end only counts jobs that were kept.
RunPlan BatchRun::plan(const QList<int>& rows) {
    RunPlan p;
    for (int r : rows) {
        if (!tasks_.contains(r))
            continue;
        const Task& t = tasks_.at(r);
        const RowCheck c = check_row(r, {t.nk, t.first, t.last, t.node_name()});
        if (c.problem != RowCheck::Problem::None) {
            p.refused.append({r, c.problem});
            tasks_.set_status(r, TaskStatus::failed(reason_of(c.problem)));
            continue;
        }
        tasks_.set_run_state(r, TaskStatus::waiting(), false, std::nullopt);
        RenderJob job = c.job;
        job.id = t.id;
        p.jobs.append(job);
        p.expected.insert(t.id, c.frames);
        p.total += c.frames;
    }
    std::sort(p.jobs.begin(), p.jobs.end(),
              [](const RenderJob& a, const RenderJob& b) { return a.row < b.row; });
    refuse_overlaps(p);
    return p;
}

void BatchRun::refuse_overlaps(RunPlan& p) {
    if (p.jobs.size() < 2)
        return;
    QList<RowOutputs> outputs;
    for (const RenderJob& j : std::as_const(p.jobs))
        outputs.append(job_outputs(j));
    for (const OutputOverlap& o : output_overlaps(outputs, current_platform())) {
        // Each row names the first row it overlaps.
        for (const auto& [row, other] : {std::pair(o.row, o.other), std::pair(o.other, o.row)}) {
            if (!p.overlapping.contains(row))
                p.overlapping.insert(row, other);
        }
    }
    if (p.overlapping.isEmpty())
        return;
    QList<RenderJob> kept;
    for (const RenderJob& j : std::as_const(p.jobs)) {
        const auto other = p.overlapping.constFind(j.row);
        if (other == p.overlapping.constEnd()) {
            kept.append(j);
            continue;
        }
        p.refused.append({j.row, RowCheck::Problem::Overlap});
        // The other row is shown 1-based.
        tasks_.set_status(j.row, TaskStatus::output_overlap(*other + 1));
        // take also removes the task's expected entry while taking its frames off the total.
        p.total -= p.expected.take(j.id);
    }
    p.jobs = kept;
}

void BatchRun::begin(const RunPlan& plan, RunScope scope) {
    // Setting an empty list, not leaving it unset, makes ever_ran true even for a plan with no
    // jobs; the stopped flag is also cleared here.
    run_tasks_ = QList<TaskId>();
    scope_ = scope;
    expected_.clear();
    started_.clear();
    finished_.clear();
    cancelled_.clear();
    done_ = 0;
    rendered_ = 0;
    total_ = 0;
    stopped_ = false;
    add(plan);
}

void BatchRun::add(const RunPlan& plan) {
    if (!run_tasks_)
        run_tasks_ = QList<TaskId>();
    // A task that already ended is made to run again by clearing its started, finished and
    // cancelled marks; its row's frame cell restarts at 0 of the expected count, and the total
    // grows by its full expected frames.
    for (const RenderJob& j : plan.jobs) {
        const long long expected = plan.expected.value(j.id);
        if (!run_tasks_->contains(j.id))
            run_tasks_->append(j.id);
        started_.remove(j.id);
        finished_.remove(j.id);
        cancelled_.remove(j.id);
        expected_.insert(j.id, expected);
        total_ += expected;
        tasks_.set_frames(tasks_.row_of(j.id), 0, expected);
    }
    Q_EMIT progress_changed(done_, total_);
}

void BatchRun::forget_rest(TaskId task, long long counted) {
    // Only a positive rest shrinks anything: expected 100 with 40 counted takes 60 off the total
    // and leaves the task expecting 40.
    const long long rest = expected_.value(task) - counted;
    if (rest > 0) {
        total_ -= rest;
        expected_[task] -= rest;
    }
    Q_EMIT progress_changed(done_, total_);
}

void BatchRun::drop(TaskId task) {
    // Only a task that is waiting may leave; all its frames leave the total, and since it leaves
    // the run's tasks, the completion check no longer waits for it.
    if (!waiting(task))
        return;
    forget_rest(task, 0);
    run_tasks_->removeAll(task);
    expected_.remove(task);
    check_complete();
}

void BatchRun::cancel_task(TaskId task) {
    const int row = tasks_.row_of(task);
    // Only the mark and the status change here; its frames leave the total when its end arrives in
    // task_finished.
    if (!holds(task) || row < 0)
        return;
    cancelled_.insert(task);
    tasks_.set_status(row, TaskStatus::cancelled());
}

bool BatchRun::holds(TaskId task) const {
    // After a stop this is false for every task, which blocks drop and cancel_task.
    return run_tasks_ && run_tasks_->contains(task) && !finished_.contains(task) && !stopped_;
}

bool BatchRun::waiting(TaskId task) const {
    return holds(task) && !started_.contains(task) && !cancelled_.contains(task);
}

QList<int> BatchRun::run_rows() const {
    QList<int> rows;
    for (TaskId id : run_tasks()) {
        const int row = tasks_.row_of(id);
        if (row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void BatchRun::task_started(TaskId task) {
    const int row = tasks_.row_of(task);
    if (row < 0)
        return;
    started_.insert(task);
    // A cancelled or stopped task is still recorded as started, but it keeps the status it shows
    // instead of switching to preparing.
    const bool quiet = cancelled_.contains(task) || stopped_;
    tasks_.set_run_state(
        row, quiet ? tasks_.at(row).status : TaskStatus::running(StageReport::at(Stage::Preparing)),
        true, std::nullopt);
}

void BatchRun::task_stage(TaskId task, const StageReport& stage) {
    const int row = tasks_.row_of(task);
    if (cancelled_.contains(task) || stopped_ || row < 0)
        return;
    tasks_.set_status(row, TaskStatus::running(stage));
}

void BatchRun::frames_rendered(TaskId task, int count) {
    // Frames count towards done even for cancelled or stopped tasks; the row's frame cell is
    // updated only while the row exists.
    done_ += count;
    rendered_ += count;
    const int row = tasks_.row_of(task);
    if (row >= 0)
        tasks_.set_frames(row, tasks_.at(row).frames_counted + count,
                          tasks_.at(row).frames_expected);
    Q_EMIT progress_changed(done_, total_);
}

TaskStatus BatchRun::task_finished(TaskId task, double seconds, const JobResult& r) {
    const int row = tasks_.row_of(task);
    if (row < 0) {
        // Its row was removed while it ran: the batch goes on without it.
        if (holds(task)) {
            finished_.insert(task);
            // The reported frames are capped at the expected count, so the rest that leaves the
            // total is never below zero.
            forget_rest(task, std::min<long long>(r.frames, expected_.value(task)));
            check_complete();
        }
        return TaskStatus::cancelled();
    }
    const Task& t = tasks_.at(row);
    // After a stop the task is neither marked finished nor checked for completion, so a stopped
    // batch cannot complete through its ends.
    if (stopped_) {
        tasks_.set_run_state(row, TaskStatus::cancelled(), t.started, seconds);
        return TaskStatus::cancelled();
    }
    if (cancelled_.contains(task)) {
        // Stopped on its own: the rest of the batch goes on without its frames.
        tasks_.set_run_state(row, TaskStatus::cancelled(), t.started, seconds);
        finished_.insert(task);
        forget_rest(task, std::min<long long>(r.frames, expected_.value(task)));
        check_complete();
        return TaskStatus::cancelled();
    }
    const TaskStatus status = r.status;
    tasks_.set_run_state(row, status, t.started, seconds);
    finished_.insert(task);
    const auto expected = expected_.constFind(task);
    // The count is filled up to the expected frames: a job reporting 80 of 100 frames adds 20 to
    // done, so the batch can reach its total; rendered_ is left as it was.
    if (expected != expected_.constEnd() && *expected - r.frames > 0) {
        done_ += *expected - r.frames;
        Q_EMIT progress_changed(done_, total_);
    }
    check_complete();
    return status;
}

void BatchRun::check_complete() {
    if (complete())
        Q_EMIT completed();
}

bool BatchRun::complete() const {
    // Both conditions are needed: done may reach the total while a task still runs, and every task
    // may have ended while a dropped or cancelled task's rest has not yet been taken off.
    if (done_ < total_)
        return false;
    for (TaskId t : run_tasks())
        if (!finished_.contains(t))
            return false;
    return true;
}

void BatchRun::stop() {
    stopped_ = true;
    QList<int> rows;
    // With a run, only its unfinished tasks are cancelled, and a removed task's row of -1 is
    // skipped below by contains; before any run, every row is considered.
    if (run_tasks_) {
        for (TaskId id : *run_tasks_) {
            if (!finished_.contains(id)) {
                cancelled_.insert(id);
                rows.append(tasks_.row_of(id));
            }
        }
    } else {
        for (int r = 0; r < tasks_.size(); ++r)
            rows.append(r);
    }
    for (int r : rows) {
        // Rows whose status has already ended keep it.
        if (!tasks_.contains(r) || tasks_.at(r).status.has_ended())
            continue;
        tasks_.set_status(r, TaskStatus::cancelled());
    }
}

QString BatchRun::failure_text() const {
    QList<TaskStatus> statuses;
    for (int r : run_rows()) {
        if (tasks_.contains(r))
            statuses.append(tasks_.at(r).status);
    }
    // The summary is built from the statuses of the run's rows still in the list.
    return failure_summary(statuses);
}

int BatchRun::failed_count() const {
    int n = 0;
    for (int r : run_rows()) {
        if (tasks_.contains(r) && tasks_.at(r).status.failed_in_render())
            ++n;
    }
    return n;
}

std::optional<RunPlan> BatchRun::plan_missing(int row, OutputCheck* check) {
    if (!tasks_.contains(row))
        return std::nullopt;
    const Task& t = tasks_.at(row);
    const RowCheck c = check_row(row, {t.nk, t.first, t.last, t.node_name()});
    // An unusable row is passed back through plan so it shows its refusal reason.
    if (c.problem != RowCheck::Problem::None)
        return plan({row}); // refused, with its reason shown
    // No run yet: a file of any age counts.
    // Damaged frames are rendered again with the missing ones.
    *check = check_job_outputs(c.job.nk, c.job.node, c.job.frame_spans(), QDateTime(),
                               ContentCheck::Structure);
    if (check->verdict != OutputVerdict::Incomplete)
        return std::nullopt;
    RunPlan p = plan({row});
    // Guards against plan having refused the row after all.
    if (p.jobs.isEmpty())
        return p;
    // The single job is narrowed to the frames to render again, and its expected count and the
    // plan's total become how many there are: 4 frames to redo give a total of 4.
    const QList<int> again = frames_to_render_again(*check);
    p.jobs[0].spans = frame_spans(again);
    p.expected[p.jobs[0].id] = again.size();
    p.total = again.size();
    return p;
}

QString BatchRun::finish_text() const {
    // The scope is passed as a string: Selected becomes "selected" and every other scope "all",
    // together with the number of run rows still in the list.
    return morvane::finish_text(int(run_rows().size()), scope_ == RunScope::Selected
                                                            ? QStringLiteral("selected")
                                                            : QStringLiteral("all"));
}

} // namespace morvane
