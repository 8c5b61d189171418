/*
 * Gives restored rows how their script, range and node last ended in the history, read off the
 * caller's thread. `look_up` turns the rows into keys and starts one worker thread with its own
 * read-only `HistoryStore`; it asks `last_task` for each key and queues `apply` back to this
 * object's thread. `apply` keeps only answers for rows that are still waiting and unchanged,
 * stores them in `past_` by task id, and emits `changed` for each and `looked_up` once. Signals
 * from the task list drop an entry when its row's status, frames or node change, and when rows are
 * removed or the list is reset.
 */
#include "core/history/past_runs.h"

#include "core/history/history_store.h"
#include "core/tasks/task_list.h"

#include <QThread>

namespace morvane {

namespace {

// A text from the file as a cell shows it: one line, no control characters, cut with an
// ellipsis.
QString cell_text(const QString& text) {
    // Control characters become spaces first, so that `simplified()` folds them with the rest of
    // the whitespace; "Frame\x01 12\n" ends as "Frame 12".
    QString out;
    for (const QChar c : text)
        out.append(c.category() == QChar::Other_Control ? QChar(u' ') : c);
    out = out.simplified();
    // The cut keeps MAX_TEXT - 1 characters and adds the ellipsis, so the result is exactly
    // MAX_TEXT long: 100 characters give 79 plus "…".
    if (out.size() > PastRuns::MAX_TEXT)
        out = out.left(PastRuns::MAX_TEXT - 1) + QChar(u'…');
    return out;
}

// An empty or unknown verdict gives none, and `apply` then skips that row.
std::optional<TaskStatus::Kind> kind_of(const QString& verdict) {
    if (verdict == QLatin1String("done"))
        return TaskStatus::Kind::Done;
    if (verdict == QLatin1String("failed"))
        return TaskStatus::Kind::Failed;
    if (verdict == QLatin1String("cancelled"))
        return TaskStatus::Kind::Cancelled;
    return std::nullopt;
}

} // namespace

PastRuns::PastRuns(TaskList& tasks, QString path, QObject* parent)
    : QObject(parent), tasks_(tasks), path_(std::move(path)) {
    // A run (its status set), a new range or node: the record no longer speaks of the row.
    connect(&tasks_, &TaskList::changed, this, [this](int row, TaskList::Fields fields) {
        // Only an entry that was actually removed emits `changed`, so rows without a record are
        // not repainted.
        if (fields & (TaskList::Frames | TaskList::Node | TaskList::Status) &&
            past_.remove(tasks_.id_at(row)) > 0)
            Q_EMIT changed(row);
    });
    // This runs before the rows go, so `id_at` still maps each row to its task.
    connect(&tasks_, &TaskList::about_to_remove, this, [this](int first, int last) {
        for (int r = first; r <= last; ++r)
            past_.remove(tasks_.id_at(r));
    });
    connect(&tasks_, &TaskList::about_to_reset, this, [this] { past_.clear(); });
}

std::optional<PastRun> PastRuns::at(int row) const {
    const auto it = past_.constFind(tasks_.id_at(row));
    if (it == past_.constEnd())
        return std::nullopt;
    return *it;
}

PastRuns::~PastRuns() {
    // The worker checks the flag only between keys, so `join` can still wait out one `last_task`
    // call and its lock wait.
    stop_.storeRelaxed(1);
    join();
}

void PastRuns::join() {
    if (!thread_)
        return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

void PastRuns::look_up(const QList<TaskId>& ids) {
    // Only one worker runs at a time; this blocks the caller until the previous look-up has
    // finished its reads.
    join();
    QList<Key> keys;
    for (const TaskId id : ids) {
        const int row = tasks_.row_of(id);
        if (row < 0)
            continue;
        const Task& t = tasks_.at(row);
        bool first_ok = false;
        bool last_ok = false;
        // Both ends must parse as integers once trimmed: " 1001 " gives 1001, while "" or "10a"
        // leave the row out of the look-up.
        Key k{id, t.nk, t.first.trimmed().toInt(&first_ok), t.last.trimmed().toInt(&last_ok),
              t.node_name()};
        if (first_ok && last_ok)
            keys.append(k);
    }
    // With nothing to look up, `looked_up(0)` is emitted at once and no thread starts.
    if (keys.isEmpty()) {
        Q_EMIT looked_up(0);
        return;
    }
    // The keys and path are copied into the worker, so it never touches `tasks_` or `path_`; it
    // reads only the atomic `stop_`.
    thread_ = QThread::create([this, keys, path = path_] {
        QList<Found> found;
        {
            // The inner scope closes the store before the result is posted.
            HistoryStore store;
            // A missing or unreadable file simply has nothing to say of the rows.
            if (store.open_for_reading(path, BUSY_MS)) {
                for (const Key& k : keys) {
                    if (stop_.loadRelaxed())
                        break;
                    const auto t = store.last_task(k.script, k.first, k.last, k.node);
                    // None with an error is a failed read, such as a lock held past BUSY_MS; none
                    // without an error only means the key has no recorded end.
                    if (!t && !store.error().isEmpty())
                        break; // held by another program: no more waits
                    if (t)
                        found.append({k, t->verdict, t->status, t->ended});
                }
            }
        }
        // The queued call runs `apply` on this object's thread, where the task list may be read.
        QMetaObject::invokeMethod(
            this, [this, found] { apply(found); }, Qt::QueuedConnection);
    });
    thread_->start();
}

void PastRuns::apply(const QList<Found>& found) {
    int given = 0;
    for (const Found& f : found) {
        // The task may have been removed while the worker read; `row_of` is then negative.
        const int row = tasks_.row_of(f.key.id);
        const auto kind = kind_of(f.verdict);
        if (row < 0 || !kind)
            continue;
        const Task& t = tasks_.at(row);
        // A row that has run or changed since the look-up began keeps what it shows.
        if (t.started || t.status.kind != TaskStatus::Kind::Waiting || t.nk != f.key.script ||
            t.first.trimmed() != QString::number(f.key.first) ||
            t.last.trimmed() != QString::number(f.key.last) || t.node_name() != f.key.node)
            continue;
        past_.insert(f.key.id, PastRun{*kind, cell_text(f.status), f.ended});
        Q_EMIT changed(row);
        ++given;
    }
    // The count is of rows given an end, which can be fewer than the answers found.
    Q_EMIT looked_up(given);
}

} // namespace morvane
