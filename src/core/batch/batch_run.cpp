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
    default:
        return TaskStatus::Reason::ScriptMissing;
    }
}

} // namespace

BatchRun::BatchRun(TaskList& tasks, QObject* parent) : QObject(parent), tasks_(tasks) {}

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
        p.jobs.append(c.job);
        p.expected.insert(r, c.frames);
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
        tasks_.set_status(j.row, TaskStatus::output_overlap(*other + 1));
        p.total -= p.expected.take(j.row);
    }
    p.jobs = kept;
}

void BatchRun::begin(const RunPlan& plan, RunScope scope) {
    QList<int> rows;
    for (const RenderJob& j : plan.jobs) {
        rows.append(j.row);
        tasks_.set_frames(j.row, 0, plan.expected.value(j.row));
    }
    run_rows_ = rows;
    scope_ = scope;
    expected_ = plan.expected;
    finished_.clear();
    cancelled_.clear();
    done_ = 0;
    rendered_ = 0;
    total_ = plan.total;
    stopped_ = false;
    Q_EMIT progress_changed(done_, total_);
}

void BatchRun::task_started(int row) {
    if (!tasks_.contains(row))
        return;
    const bool quiet = cancelled_.contains(row) || stopped_;
    tasks_.set_run_state(
        row, quiet ? tasks_.at(row).status : TaskStatus::running(StageReport::at(Stage::Preparing)),
        true, std::nullopt);
}

void BatchRun::task_stage(int row, const StageReport& stage) {
    if (cancelled_.contains(row) || stopped_ || !tasks_.contains(row))
        return;
    tasks_.set_status(row, TaskStatus::running(stage));
}

void BatchRun::frames_rendered(int row, int count) {
    done_ += count;
    rendered_ += count;
    if (tasks_.contains(row))
        tasks_.set_frames(row, tasks_.at(row).frames_counted + count,
                          tasks_.at(row).frames_expected);
    Q_EMIT progress_changed(done_, total_);
}

TaskStatus BatchRun::task_finished(int row, double seconds, const JobResult& r) {
    if (!tasks_.contains(row))
        return {};
    const Task& t = tasks_.at(row);
    if (cancelled_.contains(row) || stopped_) {
        tasks_.set_run_state(row, TaskStatus::cancelled(), t.started, seconds);
        return TaskStatus::cancelled();
    }
    const TaskStatus status = r.status;
    tasks_.set_run_state(row, status, t.started, seconds);
    finished_.insert(row);
    const auto expected = expected_.constFind(row);
    if (expected != expected_.constEnd() && *expected - r.frames > 0) {
        done_ += *expected - r.frames;
        Q_EMIT progress_changed(done_, total_);
    }
    if (complete())
        Q_EMIT completed();
    return status;
}

bool BatchRun::complete() const {
    if (done_ < total_)
        return false;
    for (int r : run_rows())
        if (!finished_.contains(r))
            return false;
    return true;
}

void BatchRun::stop() {
    stopped_ = true;
    QList<int> rows;
    if (run_rows_) {
        rows = *run_rows_;
    } else {
        for (int r = 0; r < tasks_.size(); ++r)
            rows.append(r);
    }
    for (int r : rows) {
        if (!tasks_.contains(r) || tasks_.at(r).status.has_ended())
            continue;
        cancelled_.insert(r);
        tasks_.set_status(r, TaskStatus::cancelled());
    }
}

QString BatchRun::failure_text() const {
    QList<TaskStatus> statuses;
    for (int r : run_rows()) {
        if (tasks_.contains(r))
            statuses.append(tasks_.at(r).status);
    }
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
    if (c.problem != RowCheck::Problem::None)
        return plan({row}); // refused, with its reason shown
    // No run yet: a file of any age counts.
    *check = check_job_outputs(c.job.nk, c.job.node, c.job.frame_spans(), QDateTime());
    if (check->verdict != OutputVerdict::Incomplete)
        return std::nullopt;
    RunPlan p = plan({row});
    if (p.jobs.isEmpty())
        return p;
    p.jobs[0].spans = frame_spans(check->missing_frames);
    p.expected[row] = check->missing_frames.size();
    p.total = check->missing_frames.size();
    return p;
}

QString BatchRun::finish_text() const {
    return morvane::finish_text(int(run_rows().size()), scope_ == RunScope::Selected
                                                            ? QStringLiteral("selected")
                                                            : QStringLiteral("all"));
}

} // namespace morvane
