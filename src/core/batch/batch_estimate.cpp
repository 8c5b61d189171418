/*
 * Keeps an Estimator in step with a BatchController and a TaskList, turning their row-based
 * signals into task-id calls stamped with the injected clock. A batch start or end clears it, and
 * a start or added rows queue waiting tasks with an optional prior. Task starts, frames, finishes
 * and drops then update it, and row removal or a list reset prunes it. Every query maps a row to
 * its id and reads the same clock, so tests that set a clock control both sides.
 */
#include "core/batch/batch_estimate.h"

#include "core/batch/batch_controller.h"
#include "core/batch/launch_settings.h"
#include "core/engine/worker_count.h"
#include "core/platform/steady_clock.h"
#include "core/platform/system_metrics.h"
#include "core/tasks/format_duration.h"
#include "core/tasks/task_list.h"

#include <QCoreApplication>
#include <cmath>

namespace morvane {

int estimate_workers(const LaunchSettings& settings) {
    if (settings.mode == RenderMode::Slurm)
        return 0;
    // Every mode other than Slurm defers to batch_worker_count with the thread setting, the
    // physical core count and whether the mode is sequential.
    return batch_worker_count(settings.threads, physical_cores(),
                              settings.mode == RenderMode::Sequential);
}

BatchEstimate::BatchEstimate(BatchController& batch, TaskList& tasks, QObject* parent)
    : QObject(parent), batch_(batch), tasks_(tasks), clock_(&steady_seconds) {
    // A new batch rebuilds the estimator from nothing, queueing only the rows the controller
    // holds, in row order.
    connect(&batch_, &BatchController::batch_started, this, [this] {
        estimator_.clear();
        QList<int> rows;
        for (int r = 0; r < tasks_.size(); ++r) {
            if (batch_.holds(r))
                rows.append(r);
        }
        add_rows(rows);
    });
    connect(&batch_, &BatchController::tasks_added, this,
            [this](const QList<int>& rows) { add_rows(rows); });
    connect(&batch_, &BatchController::task_started, this,
            [this](int row, const QString&, int attempt, const QList<FrameSpan>& spans) {
                long long frames = 0;
                // A first attempt counts the task's whole expected frames; a retry (attempt 2 or
                // more) sums the frames() of the spans it was given, so only the frames being
                // rendered again count.
                if (attempt <= 1) {
                    frames = tasks_.at(row).frames_expected;
                } else {
                    for (const FrameSpan& s : spans)
                        frames += s.frames();
                }
                estimator_.start(tasks_.id_at(row), frames, clock_());
            });
    connect(&batch_, &BatchController::frame_rendered, this,
            [this](int row, std::optional<int>, long long counted) {
                // The frame number is ignored; only the counted total is passed on.
                estimator_.frames(tasks_.id_at(row), counted, clock_());
            });
    connect(&batch_, &BatchController::task_finished, this,
            [this](int row) { estimator_.finish(tasks_.id_at(row), clock_()); });
    // A dropped task leaves the estimate the same way a finished one does.
    connect(&batch_, &BatchController::task_dropped, this,
            [this](int row) { estimator_.finish(tasks_.id_at(row), clock_()); });
    connect(&batch_, &BatchController::batch_finished, this, [this] { estimator_.clear(); });
    // A row that leaves the list leaves the estimate.
    connect(&tasks_, &TaskList::about_to_remove, this, [this](int first, int last) {
        // Ids are read here because the signal comes before removal, while the rows still resolve.
        for (int r = first; r <= last; ++r)
            estimator_.remove(tasks_.id_at(r));
    });
    connect(&tasks_, &TaskList::about_to_reset, this, [this] { estimator_.clear(); });
}

void BatchEstimate::set_clock(Clock clock) {
    clock_ = std::move(clock);
}

void BatchEstimate::set_prior(Prior prior) {
    prior_ = std::move(prior);
}

void BatchEstimate::set_workers(int workers) {
    estimator_.set_workers(workers);
}

void BatchEstimate::add_rows(const QList<int>& rows) {
    for (int r : rows) {
        // Rows no longer in the list are skipped; the prior is consulted only when one is set,
        // otherwise the task has no prior.
        if (!tasks_.contains(r))
            continue;
        const Task& t = tasks_.at(r);
        estimator_.add_waiting(t.id, t.frames_expected,
                               prior_ ? prior_(t) : std::optional<double>());
    }
}

std::optional<double> BatchEstimate::elapsed(int row) const {
    return estimator_.elapsed(tasks_.id_at(row), clock_());
}

std::optional<double> BatchEstimate::task_left(int row) const {
    return estimator_.task_left(tasks_.id_at(row), clock_());
}

std::optional<double> BatchEstimate::batch_left() const {
    return estimator_.batch_left(clock_());
}

std::optional<QDateTime> BatchEstimate::finish_at() const {
    const auto left = batch_left();
    if (!left)
        return std::nullopt;
    // Rounds to whole milliseconds and adds them to the current wall-clock time: 250.4 seconds
    // left becomes 250400 ms.
    return QDateTime::currentDateTime().addMSecs(std::llround(*left * 1000.0));
}

QString batch_left_text(std::optional<double> left, const QDateTime& now) {
    // Unknown, non-finite, negative or absurdly large values (over 1e9 seconds) give an empty
    // string, which also keeps the millisecond count in range.
    if (!left || !std::isfinite(*left) || *left < 0 || *left > 1e9)
        return QString();
    // For example, now 23:50 with 1200 seconds left gives 00:10 on the next day, so the "MM-dd
    // HH:mm" form is used.
    const QDateTime at = now.addMSecs(std::llround(*left * 1000.0));
    // A finish on another day names the day.
    const QString clock = at.date() == now.date() ? at.toString(QStringLiteral("HH:mm"))
                                                  : at.toString(QStringLiteral("MM-dd HH:mm"));
    return QCoreApplication::translate("morvane::BatchEstimate", "剩余 %1 · 约 %2 完成")
        .arg(format_clock(*left), clock);
}

} // namespace morvane
