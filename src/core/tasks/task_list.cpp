/*
 * Keeps the batch's rows in one list and reports each change through signals. Each structural
 * change emits an about_to_ signal, edits tasks_, marks the id-to-row cache stale and then emits
 * the matching after-signal. The field setters emit changed with the touched Field only when a
 * value differs; set_run_state always emits, and set_frames never does. task_for_script and
 * task_for_record build rows from a scanned script or from a saved record.
 */
#include "core/tasks/task_list.h"

#include "core/render/script_scanner.h"
#include "core/tasks/format_duration.h"

#include <algorithm>
#include <functional>

namespace morvane {

QString Task::elapsed_text() const {
    if (elapsed)
        return format_duration(*elapsed);
    // With no elapsed time, a started task is still running and shows nothing, while an unstarted
    // one shows "-".
    return started ? QString() : QStringLiteral("-");
}

TaskList::TaskList(QObject* parent) : QObject(parent) {}

void TaskList::append(const QList<Task>& tasks) {
    if (tasks.isEmpty())
        return;
    const int first = size();
    // The range names the rows the new tasks will take: three tasks added to a list of 5 announce
    // rows 5 to 7.
    Q_EMIT about_to_insert(first, first + int(tasks.size()) - 1);
    for (Task t : tasks) {
        // Ids come from a counter that only grows, so no id is handed out twice, even after
        // removals or clear.
        t.id = next_id_++;
        tasks_.append(std::move(t));
    }
    rows_stale_ = true;
    Q_EMIT inserted();
}

int TaskList::row_of(TaskId id) const {
    // The hash is rebuilt in full on the first lookup after a structural change; an id that is not
    // in the list gives -1.
    if (rows_stale_) {
        rows_by_id_.clear();
        rows_by_id_.reserve(tasks_.size());
        for (int r = 0; r < tasks_.size(); ++r)
            rows_by_id_.insert(tasks_[r].id, r);
        rows_stale_ = false;
    }
    return rows_by_id_.value(id, -1);
}

void TaskList::move_rows(QList<int> rows, int to) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int r) { return !contains(r); });
    if (rows.isEmpty())
        return;
    QList<TaskId> ids;
    for (int r : rows)
        ids.append(tasks_[r].id);
    // to is clamped to the rows left once the moved ones are taken out: moving 2 rows in a list of
    // 5 allows 0 to 3.
    to = std::clamp(to, 0, size() - int(rows.size()));
    const auto place = [&](qsizetype i) {
        // The current row is looked up by id because earlier moves in this call have shifted the
        // indices.
        const int from = row_of(ids[i]);
        const int dest = to + int(i);
        if (from == dest)
            return;
        Q_EMIT about_to_move(from, dest);
        tasks_.move(from, dest);
        rows_stale_ = true;
        Q_EMIT moved();
    };
    // The rows that go down move first, the bottom one first, so that no move shifts a row
    // already in place; then the others, the top one first.
    qsizetype down = 0;
    // down counts the leading rows whose target lies below them: rows {0,1,4} moved to 2 in a list
    // of 6 have targets 2,3,4, so rows 0 and 1 go down and row 4 stays.
    while (down < ids.size() && rows[down] < to + down)
        ++down;
    for (qsizetype i = down; i-- > 0;)
        place(i);
    for (qsizetype i = down; i < ids.size(); ++i)
        place(i);
}

void TaskList::remove_rows(QList<int> rows) {
    // Descending order lets each range be removed without shifting the rows above it that are
    // still to be removed.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    qsizetype i = 0;
    while (i < rows.size()) {
        const int last = rows[i];
        int first = last;
        ++i;
        // Gathers a run of consecutive rows: {7,6,5,2} gives the range 5-7 and then 2-2, each
        // removed with one pair of signals.
        while (i < rows.size() && rows[i] == first - 1)
            first = rows[i++];
        if (first < 0 || last >= size())
            continue;
        Q_EMIT about_to_remove(first, last);
        tasks_.remove(first, last - first + 1);
        rows_stale_ = true;
        Q_EMIT removed();
    }
}

void TaskList::clear() {
    Q_EMIT about_to_reset();
    tasks_.clear();
    rows_stale_ = true;
    Q_EMIT was_reset();
}

void TaskList::set_first(int row, const QString& text) {
    if (!contains(row) || tasks_[row].first == text)
        return;
    tasks_[row].first = text;
    Q_EMIT changed(row, Frames);
}

void TaskList::set_last(int row, const QString& text) {
    if (!contains(row) || tasks_[row].last == text)
        return;
    tasks_[row].last = text;
    Q_EMIT changed(row, Frames);
}

void TaskList::set_node(int row, int index) {
    // An index of -1 is accepted and clears the choice; an index past the offered nodes is
    // ignored.
    if (!contains(row) || index < -1 || index >= tasks_[row].nodes.size() ||
        tasks_[row].node == index)
        return;
    tasks_[row].node = index;
    Q_EMIT changed(row, Node);
}

void TaskList::set_status(int row, const TaskStatus& status) {
    if (!contains(row) || tasks_[row].status == status)
        return;
    tasks_[row].status = status;
    Q_EMIT changed(row, Status);
}

void TaskList::set_run_state(int row, const TaskStatus& status, bool started,
                             std::optional<double> elapsed) {
    // Unlike the other setters this emits even when nothing differs, reporting Status and Elapsed
    // in a single signal.
    if (!contains(row))
        return;
    Task& t = tasks_[row];
    t.status = status;
    t.started = started;
    t.elapsed = elapsed;
    Q_EMIT changed(row, Fields(Status) | Elapsed);
}

void TaskList::set_frames(int row, long long counted, long long expected) {
    if (!contains(row))
        return;
    // Frame counts are stored without emitting changed.
    tasks_[row].frames_counted = counted;
    tasks_[row].frames_expected = expected;
}

QList<TaskRecord> TaskList::records() const {
    QList<TaskRecord> out;
    out.reserve(tasks_.size());
    for (const Task& t : tasks_)
        out.append({t.nk, t.first, t.last, t.node_name()});
    return out;
}

Task task_for_script(const QString& path) {
    const NkInfo info = parse_nk(path);
    Task t;
    t.nk = path;
    t.first = info.first_frame;
    t.last = info.last_frame;
    // The marks record which frame values the scanner left empty, and they stay set when text is
    // typed later.
    t.first_missing = t.first.isEmpty();
    t.last_missing = t.last.isEmpty();
    t.nodes = info.write_nodes;
    t.node = t.nodes.isEmpty() ? -1 : 0;
    return t;
}

Task task_for_record(const TaskRecord& r) {
    Task t;
    t.nk = r.nk;
    t.first = r.first;
    t.last = r.last;
    t.first_missing = t.first.isEmpty();
    t.last_missing = t.last.isEmpty();
    // The script is scanned again, so the row offers the Write nodes it declares now rather than
    // those it had when saved.
    t.nodes = parse_nk(r.nk).write_nodes;
    if (!r.node.isEmpty()) {
        t.node = int(t.nodes.indexOf(r.node));
        if (t.node < 0) {
            t.nodes.append(r.node);
            t.node = int(t.nodes.size()) - 1;
        }
    } else {
        t.node = t.nodes.isEmpty() ? -1 : 0;
    }
    return t;
}

} // namespace morvane
