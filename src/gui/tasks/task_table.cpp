#include "gui/tasks/task_table.h"

#include "core/platform/paths.h"
#include "core/tasks/task_list.h"
#include "core/tasks/task_paths.h"
#include "gui/tasks/node_delegate.h"
#include "gui/tasks/row_button_delegate.h"
#include "gui/tasks/script_path_delegate.h"
#include "gui/ui/prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <algorithm>
#include <exception>

namespace morvane {

TaskTable::TaskTable(TaskTableModel* model, QWidget* parent)
    : QTableView(parent), model_(model), nodes_(new NodeDelegate(this)),
      buttons_(new RowButtonDelegate(this)) {
    setObjectName(QStringLiteral("TaskTable"));
    setModel(model);
    horizontalHeader()->setSectionResizeMode(col::SCRIPT, QHeaderView::Stretch);
    const int widths[] = {0, 100, 100, 150, 110, 100, 120};
    for (int c = 1; c < col::COUNT; ++c)
        setColumnWidth(c, widths[c]);
    verticalHeader()->setDefaultSectionSize(30);
    setAlternatingRowColors(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDragEnabled(false);
    setDefaultDropAction(Qt::CopyAction);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setItemDelegateForColumn(col::SCRIPT, new ScriptPathDelegate(this));
    setItemDelegateForColumn(col::NODE, nodes_);
    setItemDelegateForColumn(col::ACTION, buttons_);
}

QList<int> TaskTable::selected_rows() const {
    QList<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TaskTable::set_locked(bool locked) {
    if (!edit_triggers_) {
        edit_triggers_ = editTriggers();
        menu_policy_ = contextMenuPolicy();
    }
    setEditTriggers(locked ? QAbstractItemView::NoEditTriggers : *edit_triggers_);
    setAcceptDrops(!locked);
    viewport()->setAcceptDrops(!locked);
    setContextMenuPolicy(locked ? Qt::NoContextMenu : *menu_policy_);
    model_->set_locked(locked);
}

bool TaskTable::press_control(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return false;
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid() || at.data(TaskTableModel::LockedRole).toBool())
        return false;
    if (at.column() == col::ACTION) {
        buttons_->set_pressed(at);
        viewport()->update(visualRect(at));
        return true;
    }
    if (at.column() == col::NODE &&
        NodeDelegate::combo_rect(visualRect(at)).contains(event->position().toPoint())) {
        edit(at); // a combo opens on the press, as the one in the cell did
        return true;
    }
    return false;
}

void TaskTable::mousePressEvent(QMouseEvent* event) {
    if (!press_control(event))
        QTableView::mousePressEvent(event);
}

void TaskTable::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!press_control(event))
        QTableView::mouseDoubleClickEvent(event);
}

void TaskTable::mouseReleaseEvent(QMouseEvent* event) {
    const QPersistentModelIndex pressed = buttons_->pressed();
    if (!pressed.isValid()) {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    buttons_->set_pressed(QModelIndex());
    viewport()->update(visualRect(pressed));
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()) == pressed &&
        !pressed.data(TaskTableModel::LockedRole).toBool())
        Q_EMIT render_row_requested(pressed.row());
}

bool TaskTable::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (e->mimeData() && e->mimeData()->hasUrls()) {
            e->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!e->mimeData() || !e->mimeData()->hasUrls())
            break;
        QStringList paths;
        for (const QUrl& url : e->mimeData()->urls())
            paths.append(normalize_path(url.isLocalFile() ? url.toLocalFile() : url.toString()));
        const ScriptSearch found = collect_dropped_scripts(paths, current_platform());
        model_->add_files(found.scripts);
        if (found.undecodable > 0)
            Q_EMIT undecodable_skipped(found.undecodable);
        e->acceptProposedAction();
        return true;
    }
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void TaskTable::contextMenuEvent(QContextMenuEvent* event) {
    try {
        handle_context_menu(event);
    } catch (const std::exception& e) {
        prompter().warning(
            this, QStringLiteral("右键菜单错误"),
            QStringLiteral("处理右键菜单时发生异常：\n%1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void TaskTable::handle_context_menu(QContextMenuEvent* event) {
    // Mouse context menus arrive through the viewport, in its coordinates.
    const QModelIndex at = indexAt(event->pos());
    const int row = at.isValid() ? at.row() : -1;
    const QList<int> selected = selected_rows();

    QMenu menu(this);
    QAction* render_one = nullptr;
    QAction* render_missing = nullptr;
    QAction* render_selected = nullptr;
    QAction* remove = nullptr;
    QAction* open_out = nullptr;
    QAction* open_script = nullptr;
    QAction* copy_path = nullptr;
    QAction* clear = nullptr;
    if (row >= 0) {
        render_one = menu.addAction(QStringLiteral("仅渲染该任务"));
        render_missing = menu.addAction(QStringLiteral("仅渲染缺帧"));
        if (selected.size() > 1)
            render_selected = menu.addAction(QStringLiteral("渲染选中任务"));
        menu.addSeparator();
        remove = menu.addAction(QStringLiteral("移除选中任务"));
        clear = menu.addAction(QStringLiteral("清空所有任务"));
        menu.addSeparator();
        open_out = menu.addAction(QStringLiteral("打开该任务输出目录"));
        open_script = menu.addAction(QStringLiteral("打开该任务脚本目录"));
        copy_path = menu.addAction(QStringLiteral("复制脚本完整路径"));
        if (!selected.contains(row)) {
            clearSelection();
            selectRow(row);
        }
    } else {
        if (!selected.isEmpty()) {
            render_selected = menu.addAction(QStringLiteral("渲染选中任务"));
            menu.addSeparator();
        }
        clear = menu.addAction(QStringLiteral("清空所有任务"));
    }

    QAction* chosen = choose_from_menu ? choose_from_menu(menu, event->globalPos())
                                       : menu.exec(event->globalPos());
    if (!chosen)
        return;
    if (chosen == render_selected) {
        Q_EMIT render_selected_requested();
    } else if (chosen == render_one) {
        Q_EMIT render_row_requested(row);
    } else if (chosen == render_missing) {
        Q_EMIT render_missing_requested(row);
    } else if (chosen == remove) {
        Q_EMIT remove_selected_requested();
    } else if (chosen == clear) {
        Q_EMIT clear_requested();
    } else if (chosen == open_out) {
        Q_EMIT open_output_requested(row);
    } else if (chosen == open_script) {
        Q_EMIT open_script_folder_requested(row);
    } else if (chosen == copy_path && model_->tasks().contains(row)) {
        const QString full = model_->tasks().at(row).nk;
        QApplication::clipboard()->setText(full);
        Q_EMIT path_copied(full);
    }
}

} // namespace morvane
