#pragma once

#include "core/tasks/task.h"
#include "core/tasks/task_autosave.h"

#include <QHash>
#include <QList>
#include <QObject>

namespace morvane {

// The tasks of the batch as data, in row order, with signals for every change. Everything the
// table shows and the autosave keeps is read from here; nothing is read back from a widget.
class TaskList : public QObject {
    Q_OBJECT
public:
    // Which parts of a task a change touched.
    enum Field : unsigned { Frames = 1, Node = 2, Status = 4, Elapsed = 8 };
    Q_DECLARE_FLAGS(Fields, Field)

    explicit TaskList(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TaskList)

    int size() const { return int(tasks_.size()); }
    const Task& at(int row) const { return tasks_[row]; }
    bool contains(int row) const { return row >= 0 && row < tasks_.size(); }
    // The row that holds task `id` now, -1 when it is not in the list.
    int row_of(TaskId id) const;
    TaskId id_at(int row) const { return contains(row) ? tasks_[row].id : 0; }

    // Appends the tasks, each with a new id.
    void append(const QList<Task>& tasks);
    // Moves `rows` (any order, repeats ignored) so that they stand together in their present
    // order, the first of them at row `to` of the list without them (clamped to its ends).
    // Each row moves on its own: about_to_move and moved come once per row that changes place.
    void move_rows(QList<int> rows, int to);
    // Removes the given rows, in any order and with repeats.
    void remove_rows(QList<int> rows);
    void clear();

    void set_first(int row, const QString& text);
    void set_last(int row, const QString& text);
    void set_node(int row, int index);
    void set_status(int row, const TaskStatus& status);
    // Sets the status and the elapsed state together: one change report.
    void set_run_state(int row, const TaskStatus& status, bool started,
                       std::optional<double> elapsed);
    void set_frames(int row, long long counted, long long expected);

    // What the autosave keeps of every row, in row order.
    QList<TaskRecord> records() const;

Q_SIGNALS:
    void about_to_insert(int first, int last);
    void inserted();
    // Removal runs in contiguous ranges, from the bottom up.
    void about_to_remove(int first, int last);
    void removed();
    // Row `from` is about to move to row `to` of the list as it will be after the move.
    void about_to_move(int from, int to);
    void moved();
    void about_to_reset();
    void was_reset();
    void changed(int row, morvane::TaskList::Fields fields);

private:
    QList<Task> tasks_;
    TaskId next_id_ = 1;
    // Row of each task, rebuilt on first use after the rows changed.
    mutable QHash<TaskId, int> rows_by_id_;
    mutable bool rows_stale_ = true;
};

// A new row for a script: its frame range and Write nodes as the scanner finds them, the
// first node chosen.
Task task_for_script(const QString& path);
// A row restored from the autosave: the stored texts and node, the node kept selectable even
// when the script no longer declares it; an empty stored node picks the first one.
Task task_for_record(const TaskRecord& record);

} // namespace morvane

Q_DECLARE_OPERATORS_FOR_FLAGS(morvane::TaskList::Fields)
