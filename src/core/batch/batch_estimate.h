#pragma once

#include "core/batch/estimator.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

namespace morvane {

class BatchController;
class TaskList;
struct LaunchSettings;
struct Task;

// How many renders of a batch with `settings` run at once, as the estimate counts workers: 0
// on a farm, where the cluster decides.
int estimate_workers(const LaunchSettings& settings);

// The time estimates of the batch a controller runs: follows its signals into an `Estimator`
// and answers by row. The window and the command line ask it when they paint.
class BatchEstimate : public QObject {
    Q_OBJECT
public:
    BatchEstimate(BatchController& batch, TaskList& tasks, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(BatchEstimate)

    // Seconds on a steady clock; tests put a clock of their own.
    using Clock = std::function<double()>;
    void set_clock(Clock clock);
    // The seconds the last finished render of a task's script, range and node took, when known.
    using Prior = std::function<std::optional<double>(const Task&)>;
    void set_prior(Prior prior);
    // The workers of the batch about to start (see `estimate_workers`).
    void set_workers(int workers);

    // Seconds since the row's task started; none unless it runs.
    std::optional<double> elapsed(int row) const;
    // Seconds the row's running task still takes, when known.
    std::optional<double> task_left(int row) const;
    // Seconds the batch still takes, when known.
    std::optional<double> batch_left() const;
    // When the batch should end by the wall clock, when known.
    std::optional<QDateTime> finish_at() const;

private:
    void add_rows(const QList<int>& rows);

    BatchController& batch_;
    TaskList& tasks_;
    Estimator estimator_;
    Clock clock_;
    Prior prior_;
};

// "剩余 4:10 · 约 05:42 完成": the batch's time left and its finish by the clock; empty when
// not known.
QString batch_left_text(std::optional<double> left, const QDateTime& now);

} // namespace morvane
