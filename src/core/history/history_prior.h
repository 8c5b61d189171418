#pragma once

#include "core/history/history_store.h"

#include <QHash>
#include <QObject>
#include <optional>

namespace morvane {

class BatchController;
class BatchEstimate;
struct Task;

// The seconds each task's last finished render took, read from the history file as a batch's
// time estimate starts. The file is opened for reading once per batch, waiting at most
// BUSY_MS for a lock at each read: a file another program holds gives no prior rather than
// a frozen window. Answers are kept until the batch ends.
class HistoryPrior : public QObject {
    Q_OBJECT
public:
    static constexpr int BUSY_MS = 50;

    // Feeds `estimate` from the history file at `path` for the batches of `batch`.
    HistoryPrior(BatchEstimate& estimate, BatchController& batch, QString path,
                 QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(HistoryPrior)

    // The seconds of the task's script, range and node's last finished render; none when not
    // recorded or the file cannot be read now.
    std::optional<double> seconds(const Task& t);
    // Closes the file and forgets the answers: the next batch reads again.
    void forget();

private:
    QString path_;
    HistoryStore store_;
    bool tried_ = false; // the file was opened (or failed to) for this batch
    QHash<QString, std::optional<double>> answers_;
};

} // namespace morvane
