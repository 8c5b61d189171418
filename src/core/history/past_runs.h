#pragma once

#include "core/render/render_job.h"
#include "core/tasks/task_status.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class QThread;

namespace morvane {

class TaskList;

// How a row's script, range and node last ended, as the history recorded it.
struct PastRun {
    TaskStatus::Kind kind = TaskStatus::Kind::Done; // Done, Failed or Cancelled
    QString text;                                   // the status text the row showed then
    QDateTime ended;                                // UTC
};

// The last end of restored rows from the history file: read on a thread of its own with a
// connection of its own, then kept for each row that has neither run nor changed since. A row
// forgets it when it runs again (its status changes) or its range or node changes.
class PastRuns : public QObject {
    Q_OBJECT
public:
    // Waits at most this long for a lock before giving up on the whole look-up.
    static constexpr int BUSY_MS = 1000;
    // The longest status text a row takes from the file.
    static constexpr int MAX_TEXT = 80;

    PastRuns(TaskList& tasks, QString path, QObject* parent = nullptr);
    // Stops the reading between two rows and waits for it.
    ~PastRuns() override;
    Q_DISABLE_COPY_MOVE(PastRuns)

    // Looks up the rows of these tasks; a look-up still running is finished first.
    void look_up(const QList<TaskId>& ids);
    // The row's last end, while it has one.
    std::optional<PastRun> at(int row) const;

Q_SIGNALS:
    // The rows have been given what the file held of them (`found` rows had an end).
    void looked_up(int found);
    // The row's last end came or went.
    void changed(int row);

private:
    struct Key {
        TaskId id = 0;
        QString script;
        int first = 0;
        int last = 0;
        QString node;
    };
    struct Found {
        Key key;
        QString verdict;
        QString status;
        QDateTime ended;
    };
    void apply(const QList<Found>& found);
    void join();

    TaskList& tasks_;
    QString path_;
    QHash<TaskId, PastRun> past_;
    QThread* thread_ = nullptr;
    QAtomicInt stop_{0};
};

} // namespace morvane
