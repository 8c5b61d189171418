/*
 * A QTableView over TaskTableModel that turns mouse, key, drag-and-drop and context-menu input
 * into request signals. Apart from adding dropped scripts through the model, it changes no task
 * itself. press_control intercepts presses on the node and action cells: it opens the node editor,
 * or records the pressed button in RowButtonDelegate until mouseReleaseEvent emits
 * render_row_requested. Row drags carry the model's mime data; viewportEvent tracks the drop line
 * that paintEvent draws, and turns a drop into move_requested or, for URLs, into new rows.
 * running_ and the model's held rows decide which menu entries are enabled.
 */
#include "gui/tasks/task_table.h"

#include "core/platform/paths.h"
#include "core/tasks/task_list.h"
#include "core/tasks/task_paths.h"
#include "gui/tasks/node_delegate.h"
#include "gui/tasks/row_button_delegate.h"
#include "gui/tasks/script_path_delegate.h"
#include "gui/ui/prompter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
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
    // One width per column, indexed by column number; entry 0 is unused because the script column
    // stretches and the loop starts at 1.
    const int widths[] = {0, 100, 100, 150, 110, 100, 120};
    for (int c = 1; c < col::COUNT; ++c)
        setColumnWidth(c, widths[c]);
    verticalHeader()->setDefaultSectionSize(30);
    setAlternatingRowColors(true);
    setAcceptDrops(true);
    // Drop events arrive at the viewport, so it must accept drops as well as the view.
    viewport()->setAcceptDrops(true);
    // Files dropped from outside are copied in; rows dragged within the table move.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    // Copy is the default for drops from outside; drags within the table set MoveAction themselves
    // in startDrag and viewportEvent.
    setDefaultDropAction(Qt::CopyAction);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setMouseTracking(true);
    // Mouse tracking plus hover on the viewport make the delegates receive State_MouseOver, which
    // the row button uses to paint raised.
    viewport()->setAttribute(Qt::WA_Hover);
    setItemDelegateForColumn(col::SCRIPT, new ScriptPathDelegate(this));
    setItemDelegateForColumn(col::NODE, nodes_);
    setItemDelegateForColumn(col::ACTION, buttons_);
    // A double-click on a row number asks for that row's logs.
    connect(verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int row) { Q_EMIT logs_requested(row); });

    // Builds a shortcut action on the table that emits step_requested with its step.
    // WidgetWithChildrenShortcut makes the keys work while focus is in the table or in an editor
    // inside it. The context menu later copies this action's text and shortcut.
    const auto move_action = [this](const QString& text, const char* name, const char* keys,
                                    int step) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(QKeySequence(QLatin1String(keys)));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, step] { Q_EMIT step_requested(step); });
        return a;
    };
    move_up_ = move_action(tr("上移"), "MoveUpAction", "Ctrl+Up", -1);
    move_down_ = move_action(tr("下移"), "MoveDownAction", "Ctrl+Down", 1);
}

QList<int> TaskTable::selected_rows() const {
    QList<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TaskTable::set_running(bool running) {
    running_ = running;
    // Menu entries read running_ each time the menu opens; holds_changed makes the cells read
    // LockedRole again, because the rows the batch holds may have changed.
    model_->holds_changed();
}

bool TaskTable::press_control(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return false;
    const QModelIndex at = indexAt(event->position().toPoint());
    // Presses outside any cell or on a locked row return false, so the base class handles them and
    // the row selects as usual.
    if (!at.isValid() || at.data(TaskTableModel::LockedRole).toBool())
        return false;
    if (at.column() == col::ACTION) {
        // The press is only recorded and painted sunken here; the render request comes in
        // mouseReleaseEvent, and only if the release lands on the same cell.
        buttons_->set_pressed(at);
        viewport()->update(visualRect(at));
        return true;
    }
    // Only a press inside combo_rect (the cell less 6 px at each side and 1 px at the top) opens
    // the editor; a press elsewhere in the cell selects as usual.
    if (at.column() == col::NODE &&
        NodeDelegate::combo_rect(visualRect(at)).contains(event->position().toPoint())) {
        edit(at); // a combo opens on the press, as the one in the cell did
        return true;
    }
    return false;
}

void TaskTable::mousePressEvent(QMouseEvent* event) {
    // A press taken by a control is not passed on, so the base class does not also select or start
    // a drag from it.
    if (!press_control(event))
        QTableView::mousePressEvent(event);
}

void TaskTable::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a fast double-click on a control counts as a press too, so the row
    // button still responds to it.
    if (press_control(event))
        return;
    const QModelIndex at = indexAt(event->position().toPoint());
    // Only status and elapsed cells open logs here; other double-clicks go to the base class,
    // which may start an editor.
    if (event->button() == Qt::LeftButton && at.isValid() &&
        (at.column() == col::STATUS || at.column() == col::ELAPSED)) {
        Q_EMIT logs_requested(at.row());
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TaskTable::mouseReleaseEvent(QMouseEvent* event) {
    const QPersistentModelIndex pressed = buttons_->pressed();
    // With no button pressed, the release belongs to the base class; otherwise the base class
    // never sees it.
    if (!pressed.isValid()) {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    // The press is cleared before the checks below, so the button repaints raised whether or not
    // the release emits.
    buttons_->set_pressed(QModelIndex());
    viewport()->update(visualRect(pressed));
    // Emits only when the left button comes up over the pressed cell and the row has not become
    // locked since the press; releasing anywhere else cancels the click.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()) == pressed &&
        !pressed.data(TaskTableModel::LockedRole).toBool())
        Q_EMIT render_row_requested(pressed.row());
}

// Replaces the view's drag. One script-column index per selected row keeps the mime data to one id
// per row, and the drag always moves.
void TaskTable::startDrag(Qt::DropActions) {
    const QList<int> rows = selected_rows();
    if (rows.isEmpty())
        return;
    QModelIndexList indexes;
    for (int r : rows)
        indexes.append(model_->index(r, col::SCRIPT));
    auto* drag = new QDrag(this);
    drag->setMimeData(model_->mimeData(indexes));
    // The first dragged row's script cell goes with the pointer.
    const QRect cell = visualRect(indexes.first()).intersected(viewport()->rect());
    // The rectangle is empty when the first dragged row is scrolled out of view; the drag then has
    // no image.
    if (!cell.isEmpty()) {
        drag->setPixmap(viewport()->grab(cell));
        // The pointer holds the image 12 px in from its left edge and halfway down.
        drag->setHotSpot(QPoint(12, cell.height() / 2));
    }
    // exec blocks until the drag ends; the drop itself is handled in viewportEvent.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // Clears any drop line still showing after the drag ends.
    show_drop_line(-1);
}

int TaskTable::drop_row(const QPoint& pos) const {
    const int row = rowAt(pos.y());
    // Outside every row: a point above the first row gives 0, and any other point gives rowCount,
    // meaning after the last row.
    if (row < 0)
        return pos.y() < 0 ? 0 : model_->rowCount();
    // For a row at y 90 with height 30, a point at y 110 is below its middle at 105, so the drop
    // goes before the next row, 4; a point at y 100 gives 3.
    return pos.y() > rowViewportPosition(row) + rowHeight(row) / 2 ? row + 1 : row;
}

void TaskTable::show_drop_line(int row) {
    // DragMove arrives on every pointer move, so the whole viewport repaints only when the line's
    // row changes.
    if (row == drop_line_)
        return;
    drop_line_ = row;
    viewport()->update();
}

void TaskTable::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const int rows = model_->rowCount();
    // A drop line over an empty table is not drawn.
    if (drop_line_ < 0 || rows == 0)
        return;
    // A line at rowCount sits under the last row's bottom edge. The 3 px bar is centred on y and
    // clamped so that it never starts above the viewport.
    const int y = drop_line_ < rows ? rowViewportPosition(drop_line_)
                                    : rowViewportPosition(rows - 1) + rowHeight(rows - 1);
    QPainter p(viewport());
    p.fillRect(QRect(0, std::max(0, y - 1), viewport()->width(), 3), QColor(0x25, 0x63, 0xeb));
}

bool TaskTable::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // Row drags from this process are accepted as moves and show the drop line. dragged_rows
        // returns nothing for other data, including rows from another process.
        if (!model_->dragged_rows(e->mimeData()).isEmpty()) {
            e->setDropAction(Qt::MoveAction);
            e->accept();
            show_drop_line(drop_row(e->position().toPoint()));
            return true;
        }
        // File and folder drags get no drop line; they become new rows when dropped.
        if (e->mimeData() && e->mimeData()->hasUrls()) {
            e->acceptProposedAction();
            return true;
        }
        // Anything else goes to the base class.
        break;
    }
    case QEvent::DragLeave:
        show_drop_line(-1);
        break;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        show_drop_line(-1);
        // Row moves are checked first, so a row drag is never treated as a file drop.
        const QList<int> moving = model_->dragged_rows(e->mimeData());
        if (!moving.isEmpty()) {
            // The drop's row counted in the list without the moving rows.
            const int before = drop_row(e->position().toPoint());
            // Example: moving rows 1 and 2 and dropping before row 4 gives above = 2 and to = 2;
            // in the list without them, 0, 3, 4, index 2 is where row 4 stands.
            const auto above =
                std::count_if(moving.begin(), moving.end(), [before](int r) { return r < before; });
            e->setDropAction(Qt::MoveAction);
            e->accept();
            Q_EMIT move_requested(moving, before - int(above));
            return true;
        }
        if (!e->mimeData() || !e->mimeData()->hasUrls())
            break;
        QStringList paths;
        for (const QUrl& url : e->mimeData()->urls())
            paths.append(normalize_path(url.isLocalFile() ? url.toLocalFile() : url.toString()));
        const ScriptSearch found = collect_dropped_scripts(paths, current_platform());
        model_->add_files(found.scripts);
        // The found scripts are appended through the model; paths whose names could not be decoded
        // are only counted and reported.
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
    // A std::exception from building or acting on the menu becomes a warning dialog instead of
    // leaving the event handler.
    try {
        handle_context_menu(event);
    } catch (const std::exception& e) {
        prompter().warning(
            this, tr("右键菜单错误"),
            tr("处理右键菜单时发生异常：\n%1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void TaskTable::handle_context_menu(QContextMenuEvent* event) {
    // Mouse context menus arrive through the viewport, in its coordinates.
    const QModelIndex at = indexAt(event->pos());
    // row is -1 when the click is outside every row, which gives the shorter menu in the else
    // branch.
    const int row = at.isValid() ? at.row() : -1;
    const QList<int> selected = selected_rows();
    const TaskList& list = model_->tasks();
    bool any_failed = false;
    // A failed row still held by the batch does not count; the loop stops at the first failed row
    // that qualifies.
    for (int r = 0; r < list.size() && !any_failed; ++r)
        any_failed = list.at(r).status.kind == TaskStatus::Kind::Failed && !model_->held(r);

    QMenu menu(this);
    // The theme paints disabled text as it paints enabled text; the entries that wait for the
    // batch's end must look off.
    QPalette look = menu.palette();
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        look.setColor(QPalette::Disabled, role, QColor(0x94, 0xa3, 0xb8));
    menu.setPalette(look);
    // Entries not built in this menu stay null; since chosen is never null when acted on, they can
    // never match it.
    QAction* render_one = nullptr;
    QAction* render_missing = nullptr;
    QAction* render_selected = nullptr;
    QAction* stop_one = nullptr;
    QAction* requeue = nullptr;
    QAction* rerender_failed = nullptr;
    QAction* up = nullptr;
    QAction* down = nullptr;
    QAction* top = nullptr;
    QAction* remove = nullptr;
    QAction* open_out = nullptr;
    QAction* open_viewer = nullptr;
    QAction* open_script = nullptr;
    QAction* copy_path = nullptr;
    QAction* view_logs = nullptr;
    QAction* preview = nullptr;
    QAction* clear = nullptr;
    // A new start or a clearing waits until the batch has ended.
    const auto start_entry = [&menu, this](const QString& text) {
        QAction* a = menu.addAction(text);
        a->setEnabled(!running_);
        return a;
    };
    QList<int> rows;
    if (row >= 0) {
        // Right-clicking an unselected row makes it the only selection, so the row entries act on
        // it; right-clicking inside the selection keeps it.
        if (!selected.contains(row)) {
            clearSelection();
            selectRow(row);
        }
        // rows is read again after any change to the selection; selected still holds the selection
        // from before the click.
        rows = selected_rows();
        render_one = start_entry(tr("仅渲染该任务"));
        render_missing = start_entry(tr("仅渲染缺帧"));
        if (selected.size() > 1)
            render_selected = start_entry(tr("渲染选中任务"));
        // Only a row the batch holds can be stopped.
        if (model_->held(row))
            stop_one = menu.addAction(tr("停止此任务"));
        // Requeue appears if any chosen row has ended and is not held.
        if (std::any_of(rows.begin(), rows.end(), [&](int r) {
                return list.contains(r) && list.at(r).status.has_ended() && !model_->held(r);
            }))
            requeue = menu.addAction(tr("重新排队"));
        if (any_failed)
            rerender_failed = menu.addAction(tr("重新渲染失败任务"));
        menu.addSeparator();
        // Moving is enabled only when every chosen row may move; otherwise the move entries still
        // show, but disabled.
        const bool movable =
            std::all_of(rows.begin(), rows.end(), [this](int r) { return model_->movable(r); });
        up = menu.addAction(move_up_->text());
        down = menu.addAction(move_down_->text());
        top = menu.addAction(tr("移到最前"));
        for (auto [a, from] : {std::pair(up, move_up_), std::pair(down, move_down_)}) {
            // Shown beside the entry; the table's own action answers the keys.
            a->setShortcut(from->shortcut());
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        for (QAction* a : {up, down, top})
            a->setEnabled(movable);
        menu.addSeparator();
        remove = menu.addAction(tr("移除选中任务"));
        clear = start_entry(tr("清空所有任务"));
        menu.addSeparator();
        open_out = menu.addAction(tr("打开该任务输出目录"));
        open_viewer = menu.addAction(tr("在查看器中打开"));
        open_script = menu.addAction(tr("打开该任务脚本目录"));
        copy_path = menu.addAction(tr("复制脚本完整路径"));
        view_logs = menu.addAction(tr("查看日志"));
        preview = menu.addAction(tr("生成预览视频"));
        // Preview needs at least one chosen row that ended Done and is not held.
        preview->setEnabled(std::any_of(rows.begin(), rows.end(), [&](int r) {
            return list.contains(r) && list.at(r).status.kind == TaskStatus::Kind::Done &&
                   !model_->held(r);
        }));
    } else {
        if (!selected.isEmpty()) {
            render_selected = start_entry(tr("渲染选中任务"));
            menu.addSeparator();
        }
        if (any_failed) {
            rerender_failed = menu.addAction(tr("重新渲染失败任务"));
            menu.addSeparator();
        }
        clear = start_entry(tr("清空所有任务"));
    }

    QAction* chosen = choose_from_menu ? choose_from_menu(menu, event->globalPos())
                                       : menu.exec(event->globalPos());
    // A disabled entry can still come back from choose_from_menu, so it is checked here; a
    // dismissed menu or a disabled entry does nothing.
    if (!chosen || !chosen->isEnabled())
        return;
    if (chosen == render_selected) {
        Q_EMIT render_selected_requested();
    } else if (chosen == render_one) {
        Q_EMIT render_row_requested(row);
    } else if (chosen == render_missing) {
        Q_EMIT render_missing_requested(row);
    } else if (chosen == stop_one) {
        Q_EMIT stop_task_requested(row);
    } else if (chosen == requeue) {
        Q_EMIT requeue_requested(rows);
    } else if (chosen == rerender_failed) {
        Q_EMIT rerender_failed_requested();
    } else if (chosen == up) {
        Q_EMIT step_requested(-1);
    } else if (chosen == down) {
        Q_EMIT step_requested(1);
    } else if (chosen == top) {
        // Moving to 0 of the list without the chosen rows puts them together at the top, in their
        // current order.
        Q_EMIT move_requested(rows, 0);
    } else if (chosen == remove) {
        Q_EMIT remove_selected_requested();
    } else if (chosen == clear) {
        Q_EMIT clear_requested();
    } else if (chosen == open_out) {
        Q_EMIT open_output_requested(row);
    } else if (chosen == open_viewer) {
        Q_EMIT open_viewer_requested(row);
    } else if (chosen == open_script) {
        Q_EMIT open_script_folder_requested(row);
    } else if (chosen == view_logs) {
        Q_EMIT logs_requested(row);
    } else if (chosen == preview) {
        Q_EMIT preview_requested(rows);
    } else if (chosen == copy_path && model_->tasks().contains(row)) {
        const QString full = model_->tasks().at(row).nk;
        QApplication::clipboard()->setText(full);
        Q_EMIT path_copied(full);
    }
}

} // namespace morvane
