/*
 * Adapts the TaskList to Qt's table model. The list's insert, remove, move and reset notices
 * become the model's begin/end pairs, and its field changes become dataChanged on the matching
 * columns. Other inputs come in as callbacks set from outside: batch rows decide which rows are
 * held and locked, live times feed the elapsed column through a one-second timer, thumbnails feed
 * the script cell's icon and tooltip, and PastRuns gives waiting rows their last result. Row drags
 * are encoded as the process id plus task ids, so dragged_rows maps them back to the current rows.
 */
#include "gui/tasks/task_table_model.h"

#include "core/history/past_runs.h"
#include "core/platform/paths.h"
#include "core/tasks/format_duration.h"
#include "core/tasks/script_tasks.h"
#include "core/tasks/task_list.h"
#include "gui/tasks/status_colour.h"

#include <QColor>
#include <QCoreApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>
#include <QMimeData>
#include <QTimer>
#include <algorithm>

namespace morvane {

namespace {

const QColor MISSING_BG(0xff, 0xec, 0xec);
// A past run's status: readable but quiet on the light and the dark theme.
const QColor PAST_FG(0x8c, 0x8c, 0x8c);
// Dragged rows: the process that made the drag, then the ids of the rows' tasks.
const QString ROWS_MIME = QStringLiteral("application/x-morvane-task-rows");

// A status with only its kind set and every other field at its default, so status_text can name a
// past result.
TaskStatus past_status(TaskStatus::Kind kind) {
    TaskStatus s;
    s.kind = kind;
    return s;
}

} // namespace

// Each about_to_* signal from the list must be followed by its matching signal, so that every
// begin call here gets its end call.
TaskTableModel::TaskTableModel(TaskList& tasks, QObject* parent)
    : QAbstractTableModel(parent), tasks_(tasks) {
    connect(&tasks_, &TaskList::about_to_insert, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&tasks_, &TaskList::inserted, this, [this] { endInsertRows(); });
    connect(&tasks_, &TaskList::about_to_remove, this,
            [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
    connect(&tasks_, &TaskList::removed, this, [this] { endRemoveRows(); });
    connect(&tasks_, &TaskList::about_to_move, this, [this](int from, int to) {
        // The list moves as QList::move does; the views want the row it will stand before.
        moving_ = beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    });
    connect(&tasks_, &TaskList::moved, this, [this] {
        if (std::exchange(moving_, false))
            endMoveRows();
    });
    connect(&tasks_, &TaskList::about_to_reset, this, [this] { beginResetModel(); });
    connect(&tasks_, &TaskList::was_reset, this, [this] { endResetModel(); });
    connect(&tasks_, &TaskList::changed, this,
            [this](int row, TaskList::Fields f) { on_changed(row, unsigned(f)); });
}

void TaskTableModel::on_changed(int row, unsigned f) {
    const auto cells = [&](int first, int last) {
        Q_EMIT dataChanged(index(row, first), index(row, last));
    };
    if (f & TaskList::Frames)
        cells(col::FIRST, col::LAST);
    if (f & TaskList::Node)
        cells(col::NODE, col::NODE);
    // Status and elapsed are adjacent columns, so one signal covers both when both change.
    if ((f & TaskList::Status) && (f & TaskList::Elapsed))
        cells(col::STATUS, col::ELAPSED);
    else if (f & TaskList::Status)
        cells(col::STATUS, col::STATUS);
    else if (f & TaskList::Elapsed)
        cells(col::ELAPSED, col::ELAPSED);
}

void TaskTableModel::add_files(const QStringList& paths) {
    // tasks_for_scripts turns the paths into tasks, and the list's insert notices add the rows.
    tasks_.append(tasks_for_scripts(paths));
}

void TaskTableModel::set_batch_rows(BatchRows rows) {
    batch_ = std::move(rows);
    holds_changed();
}

void TaskTableModel::set_live_times(LiveTimes times) {
    live_ = std::move(times);
    // The timer is created on the first call only and reused afterwards.
    if (!live_timer_) {
        live_timer_ = new QTimer(this);
        live_timer_->setInterval(1000);
        connect(live_timer_, &QTimer::timeout, this, &TaskTableModel::tick);
    }
    // The timer ticks only while a live-times callback is set.
    if (live_)
        live_timer_->start();
    else
        live_timer_->stop();
}

void TaskTableModel::set_thumbnails(Thumbnails thumbnails) {
    thumbnails_ = std::move(thumbnails);
    // Only the icon and tooltip of the script column change; an empty table emits nothing.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, col::SCRIPT), index(rowCount() - 1, col::SCRIPT),
                           {Qt::DecorationRole, Qt::ToolTipRole});
}

void TaskTableModel::thumbnail_changed(int row) {
    if (tasks_.contains(row))
        Q_EMIT dataChanged(index(row, col::SCRIPT), index(row, col::SCRIPT),
                           {Qt::DecorationRole, Qt::ToolTipRole});
}

void TaskTableModel::set_past_runs(const PastRuns* past) {
    // Drops every connection from the old source to this model, so its changes no longer repaint
    // rows here.
    if (past_)
        disconnect(past_, nullptr, this, nullptr);
    past_ = past;
    if (past_)
        connect(past_, &PastRuns::changed, this, [this](int row) {
            // Only the status column shows past results, so only that cell repaints.
            if (tasks_.contains(row))
                Q_EMIT dataChanged(index(row, col::STATUS), index(row, col::STATUS));
        });
}

std::optional<TaskTableModel::LiveTime> TaskTableModel::live_time(int row) const {
    // A row whose run has ended shows its duration.
    if (!live_ || !tasks_.contains(row) || tasks_.at(row).elapsed)
        return std::nullopt;
    return live_(row);
}

void TaskTableModel::tick() {
    int first = -1;
    int last = -1;
    // Emits one range from the first to the last live row; rows inside it without a live time
    // simply repaint unchanged.
    for (int r = 0; r < rowCount(); ++r) {
        if (!live_time(r))
            continue;
        if (first < 0)
            first = r;
        last = r;
    }
    if (first >= 0)
        Q_EMIT dataChanged(index(first, col::ELAPSED), index(last, col::ELAPSED),
                           {Qt::DisplayRole});
}

bool TaskTableModel::held(int row) const {
    // With no holds callback set, no row is held.
    return batch_.holds && tasks_.contains(row) && batch_.holds(row);
}

bool TaskTableModel::movable(int row) const {
    // A held row may still move while the batch reports it as waiting.
    return tasks_.contains(row) && (!held(row) || (batch_.waiting && batch_.waiting(row)));
}

void TaskTableModel::holds_changed() {
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, col::FIRST), index(rowCount() - 1, col::ACTION), {LockedRole});
}

void TaskTableModel::step_rows(QList<int> rows, int step) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Duplicate and out-of-range rows are dropped first, so the runs below are ascending and
    // valid.
    rows.removeIf([this](int r) { return !tasks_.contains(r); });
    if (rows.isEmpty() || step == 0)
        return;
    // Runs of adjacent rows, each moved as a block past the row beside it. Moving one run
    // leaves the rows of the runs still to move where they are.
    QList<QList<int>> runs;
    // Example: rows 1, 2 and 4 give the runs [1, 2] and [4].
    for (int r : rows) {
        if (runs.isEmpty() || runs.last().last() + 1 != r)
            runs.append(QList<int>());
        runs.last().append(r);
    }
    // Moving down handles the lowest run first, so moving a run never shifts the runs that have
    // yet to move.
    if (step > 0)
        std::reverse(runs.begin(), runs.end());
    for (const QList<int>& run : std::as_const(runs)) {
        // A run already at the top or bottom stays where it is while the other runs still move;
        // with step -1, [0, 1] stays and [3] moves up by one.
        if (step < 0 && run.first() > 0)
            tasks_.move_rows(run, run.first() - 1);
        else if (step > 0 && run.last() < tasks_.size() - 1)
            tasks_.move_rows(run, run.first() + 1);
    }
}

QStringList TaskTableModel::mimeTypes() const {
    return {ROWS_MIME};
}

QMimeData* TaskTableModel::mimeData(const QModelIndexList& indexes) const {
    QList<int> rows;
    for (const QModelIndex& i : indexes)
        if (i.isValid() && !rows.contains(i.row()))
            rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The process id comes first, so dragged_rows can refuse data from another process. Ids rather
    // than row numbers are written, so the data still names the same tasks if the rows move.
    out << QCoreApplication::applicationPid() << qint32(rows.size());
    for (int r : rows)
        out << qint64(tasks_.id_at(r));
    auto* data = new QMimeData();
    data->setData(ROWS_MIME, bytes);
    return data;
}

QList<int> TaskTableModel::dragged_rows(const QMimeData* data) const {
    QList<int> rows;
    if (!data || !data->hasFormat(ROWS_MIME))
        return rows;
    QDataStream in(data->data(ROWS_MIME));
    qint64 pid = 0;
    qint32 count = 0;
    in >> pid >> count;
    // Rows dragged from another Morvane window name tasks of its own list.
    if (in.status() != QDataStream::Ok || pid != QCoreApplication::applicationPid() || count < 0)
        return rows;
    // The count from the data is never trusted beyond the list's size; ids no longer in the list,
    // and repeats, are skipped.
    for (qint32 i = 0; i < count && i < tasks_.size(); ++i) {
        qint64 id = 0;
        in >> id;
        // A stream cut short yields no rows at all rather than only part of them.
        if (in.status() != QDataStream::Ok)
            return {};
        const int row = tasks_.row_of(TaskId(id));
        if (row >= 0 && !rows.contains(row))
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

Qt::DropActions TaskTableModel::supportedDragActions() const {
    return Qt::MoveAction;
}

Qt::DropActions TaskTableModel::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

int TaskTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : tasks_.size();
}

int TaskTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : col::COUNT;
}

QVariant TaskTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !tasks_.contains(index.row()))
        return {};
    const Task& t = tasks_.at(index.row());
    const int c = index.column();
    // LockedRole is answered for every column before the switch.
    if (role == LockedRole)
        return held(index.row());
    switch (c) {
    case col::SCRIPT:
        // A null thumbnail gives no icon rather than an empty one.
        if (role == Qt::DecorationRole && thumbnails_.small) {
            const QPixmap small = thumbnails_.small(index.row());
            return small.isNull() ? QVariant() : QVariant::fromValue(small);
        }
        if (role == Qt::ToolTipRole && thumbnails_.tooltip) {
            const QString tip = thumbnails_.tooltip(index.row(), t.nk);
            // An empty thumbnail tooltip falls through to the full path below.
            if (!tip.isEmpty())
                return tip;
        }
        // The whole path: the table cuts it at the left to the cell's width.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::EditRole)
            return t.nk;
        break;
    case col::FIRST:
    case col::LAST: {
        const bool missing = c == col::FIRST ? t.first_missing : t.last_missing;
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return c == col::FIRST ? t.first : t.last;
        if (missing && role == Qt::ToolTipRole)
            return tr("缺帧");
        if (missing && role == Qt::BackgroundRole)
            return MISSING_BG;
        break;
    }
    case col::NODE:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return t.node_name();
        if (role == NodesRole)
            return t.nodes;
        if (role == NodeIndexRole)
            return t.node;
        break;
    case col::STATUS:
        // A restored row shows how it last ended, greyed, until it runs again.
        if (const auto past = past_ && t.status.kind == TaskStatus::Kind::Waiting
                                  ? past_->at(index.row())
                                  : std::nullopt) {
            const QString text =
                past->text.isEmpty() ? status_text(past_status(past->kind)) : past->text;
            if (role == Qt::DisplayRole)
                return text;
            if (role == Qt::ForegroundRole)
                return PAST_FG;
            if (role == Qt::ToolTipRole)
                return tr("上次：%1 · %2")
                    .arg(text, past->ended.toLocalTime().toString(u"yyyy-MM-dd HH:mm"));
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignCenter);
            break;
        }
        if (role == Qt::DisplayRole)
            return status_text(t.status);
        if (role == Qt::BackgroundRole) {
            const QString colour = status_colour(t.status);
            // An empty colour from status_colour leaves the background to the view.
            return colour.isEmpty() ? QVariant() : QVariant(QColor(colour));
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        break;
    case col::ELAPSED:
        if (role == Qt::DisplayRole) {
            const auto live = live_time(index.row());
            // Without a live time, for example once the run has recorded its elapsed time, the
            // cell shows that stored time.
            if (!live)
                return t.elapsed_text();
            const QString elapsed = format_clock(live->elapsed);
            // The remaining time is appended only when the live callback knows it.
            return live->left ? tr("%1 · 剩余 %2").arg(elapsed, format_clock(*live->left))
                              : elapsed;
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        break;
    case col::ACTION:
        if (role == Qt::DisplayRole)
            return tr("渲染此行");
        if (role == Qt::ToolTipRole)
            return tr("仅渲染此行任务");
        break;
    default:
        break;
    }
    return {};
}

QVariant TaskTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Row headers count from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    // QT_TRANSLATE_NOOP only marks the titles for translation under this class's context; tr
    // translates them when they are read.
    static const char* const titles[] = {QT_TRANSLATE_NOOP("morvane::TaskTableModel", "脚本路径"),
                                         QT_TRANSLATE_NOOP("morvane::TaskTableModel", "起始帧"),
                                         QT_TRANSLATE_NOOP("morvane::TaskTableModel", "结束帧"),
                                         QT_TRANSLATE_NOOP("morvane::TaskTableModel", "节点"),
                                         QT_TRANSLATE_NOOP("morvane::TaskTableModel", "状态"),
                                         QT_TRANSLATE_NOOP("morvane::TaskTableModel", "用时"),
                                         QT_TRANSLATE_NOOP("morvane::TaskTableModel", "操作")};
    return section >= 0 && section < col::COUNT ? tr(titles[section]) : QVariant();
}

Qt::ItemFlags TaskTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The area outside the rows accepts drops, which lets rows be dropped past the last one.
    if (!index.isValid())
        return f | Qt::ItemIsDropEnabled;
    f |= Qt::ItemIsDragEnabled;
    const int c = index.column();
    // The batch renders a held row as it was when it joined.
    if ((c == col::FIRST || c == col::LAST || c == col::NODE) && !held(index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TaskTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !tasks_.contains(index.row()))
        return false;
    const int row = index.row();
    switch (index.column()) {
    case col::FIRST:
        if (role != Qt::EditRole)
            return false;
        // Frame values reach the list as text; set_first and set_last receive them unchanged.
        tasks_.set_first(row, value.toString());
        return true;
    case col::LAST:
        if (role != Qt::EditRole)
            return false;
        tasks_.set_last(row, value.toString());
        return true;
    case col::NODE:
        // The node combo writes the chosen index through NodeIndexRole; EditRole on this column
        // changes nothing.
        if (role != NodeIndexRole)
            return false;
        tasks_.set_node(row, value.toInt());
        return true;
    default:
        return false;
    }
}

} // namespace morvane
