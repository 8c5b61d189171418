#include "gui/tasks/task_table_model.h"

#include "core/platform/paths.h"
#include "core/tasks/script_tasks.h"
#include "core/tasks/task_list.h"
#include "gui/tasks/status_colour.h"

#include <QColor>
#include <QFileInfo>

namespace morvane {

namespace {

const QColor MISSING_BG(0xff, 0xec, 0xec);

} // namespace

TaskTableModel::TaskTableModel(TaskList& tasks, QObject* parent)
    : QAbstractTableModel(parent), tasks_(tasks) {
    connect(&tasks_, &TaskList::about_to_insert, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&tasks_, &TaskList::inserted, this, [this] { endInsertRows(); });
    connect(&tasks_, &TaskList::about_to_remove, this, [this](int first, int last) {
        beginRemoveRows(QModelIndex(), first, last);
        if (locked_rows_ > first)
            locked_rows_ -= std::min(locked_rows_, last + 1) - first;
    });
    connect(&tasks_, &TaskList::removed, this, [this] { endRemoveRows(); });
    connect(&tasks_, &TaskList::about_to_reset, this, [this] {
        beginResetModel();
        locked_rows_ = 0;
    });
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
    if ((f & TaskList::Status) && (f & TaskList::Elapsed))
        cells(col::STATUS, col::ELAPSED);
    else if (f & TaskList::Status)
        cells(col::STATUS, col::STATUS);
    else if (f & TaskList::Elapsed)
        cells(col::ELAPSED, col::ELAPSED);
}

void TaskTableModel::add_files(const QStringList& paths) {
    tasks_.append(tasks_for_scripts(paths));
}

void TaskTableModel::set_locked(bool locked) {
    const int before = locked_rows_;
    locked_rows_ = locked ? rowCount() : 0;
    const int changed = std::max(before, locked_rows_);
    if (changed > 0) {
        Q_EMIT dataChanged(index(0, col::NODE), index(changed - 1, col::ACTION), {LockedRole});
    }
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
    if (role == LockedRole)
        return index.row() < locked_rows_;
    switch (c) {
    case col::SCRIPT:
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
            return QStringLiteral("缺帧");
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
        if (role == Qt::DisplayRole)
            return status_text(t.status);
        if (role == Qt::BackgroundRole) {
            const QString colour = status_colour(t.status);
            return colour.isEmpty() ? QVariant() : QVariant(QColor(colour));
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        break;
    case col::ELAPSED:
        if (role == Qt::DisplayRole)
            return t.elapsed_text();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        break;
    case col::ACTION:
        if (role == Qt::DisplayRole)
            return QStringLiteral("渲染此行");
        if (role == Qt::ToolTipRole)
            return QStringLiteral("仅渲染此行任务");
        break;
    default:
        break;
    }
    return {};
}

QVariant TaskTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    static const char16_t* const titles[] = {u"脚本路径", u"起始帧", u"结束帧", u"节点",
                                             u"状态",     u"用时",   u"操作"};
    return section >= 0 && section < col::COUNT ? QString::fromUtf16(titles[section]) : QVariant();
}

Qt::ItemFlags TaskTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return f | Qt::ItemIsDropEnabled;
    const int c = index.column();
    if (c == col::FIRST || c == col::LAST)
        f |= Qt::ItemIsEditable;
    if (c == col::NODE && index.row() >= locked_rows_)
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
        tasks_.set_first(row, value.toString());
        return true;
    case col::LAST:
        if (role != Qt::EditRole)
            return false;
        tasks_.set_last(row, value.toString());
        return true;
    case col::NODE:
        if (role != NodeIndexRole)
            return false;
        tasks_.set_node(row, value.toInt());
        return true;
    default:
        return false;
    }
}

} // namespace morvane
