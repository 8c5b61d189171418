/*
 * Supplies BatchEstimate with each task's prior render time from the history file, caching answers
 * by script, node and frame range until BatchController reports the batch finished.
 */
#include "core/history/history_prior.h"

#include "core/batch/batch_controller.h"
#include "core/batch/batch_estimate.h"
#include "core/tasks/task.h"

namespace morvane {

HistoryPrior::HistoryPrior(BatchEstimate& estimate, BatchController& batch, QString path,
                           QObject* parent)
    : QObject(parent), path_(std::move(path)) {
    estimate.set_prior([this](const Task& t) { return seconds(t); });
    connect(&batch, &BatchController::batch_finished, this, &HistoryPrior::forget);
}

std::optional<double> HistoryPrior::seconds(const Task& t) {
    bool first_ok = false;
    bool last_ok = false;
    const int first = t.first.trimmed().toInt(&first_ok);
    const int last = t.last.trimmed().toInt(&last_ok);
    if (!first_ok || !last_ok)
        return std::nullopt;
    const QString node = t.node_name();
    const QString key = QStringLiteral("%1\n%2\n%3\n%4").arg(t.nk, node).arg(first).arg(last);
    if (const auto it = answers_.constFind(key); it != answers_.constEnd())
        return *it;
    // Only the first call per batch tries to open the file; a failed open leaves tried_ set, so no
    // later call retries until forget.
    if (!std::exchange(tried_, true))
        store_.open_for_reading(path_, BUSY_MS);
    if (!store_.is_open())
        return std::nullopt;
    const std::optional<double> s = store_.last_render_seconds(t.nk, first, last, node);
    // Closing makes later calls return none at once without waiting on the lock; this answer is
    // not cached.
    if (!s && !store_.error().isEmpty()) {
        // A file held by another program: no more waits for this batch.
        store_.close();
        return std::nullopt;
    }
    answers_.insert(key, s);
    return s;
}

void HistoryPrior::forget() {
    store_.close();
    tried_ = false;
    answers_.clear();
}

} // namespace morvane
