#include "gui/tasks/task_table.h"

#include "core/platform/paths.h"
#include "core/render/script_scanner.h"
#include "core/tasks/task_paths.h"
#include "gui/app/main_window.h"
#include "gui/tasks/arrow_combo_box.h"
#include "gui/tasks/table_cell_wrap.h"
#include "gui/ui/prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <exception>

namespace morvane {

namespace {

const QColor WAITING_BG(0xC0, 0xC0, 0xC0);
const QColor MISSING_BG(0xff, 0xec, 0xec);

QTableWidgetItem* frame_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    if (text.isEmpty()) {
        item->setBackground(MISSING_BG);
        item->setToolTip(QStringLiteral("缺帧"));
    }
    return item;
}

QTableWidgetItem* centred_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

TaskTable::TaskTable(QWidget* parent) : QTableWidget(0, 7, parent) {
    setHorizontalHeaderLabels({QStringLiteral("脚本路径"), QStringLiteral("起始帧"),
                               QStringLiteral("结束帧"), QStringLiteral("节点"),
                               QStringLiteral("状态"), QStringLiteral("用时"),
                               QStringLiteral("操作")});
    horizontalHeader()->setSectionResizeMode(col::SCRIPT, QHeaderView::Stretch);
    const int widths[] = {0, 100, 100, 150, 110, 100, 120};
    for (int c = 1; c < 7; ++c)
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
    auto* delegate = new FullCellWidgetDelegate(this);
    setItemDelegateForColumn(col::NODE, delegate);
    setItemDelegateForColumn(col::ACTION, delegate);
}

void TaskTable::append_rows(const QList<NewRow>& rows) {
    if (rows.isEmpty())
        return;
    // One insertion for the whole batch: row by row, every insertion would lay out the
    // cell widgets of all rows again, which makes a large drop quadratic.
    setUpdatesEnabled(false);
    const int start = rowCount();
    setRowCount(start + int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        fill_row(start + i, rows[i]);
    setUpdatesEnabled(true);
}

void TaskTable::fill_row(int row, const NewRow& r) {
    const QString& path = r.path;
    const QStringList& nodes = r.nodes;
    const QString& stored_node = r.stored_node;
    const bool restored = r.restored;
    auto* script = new QTableWidgetItem(shorten(path));
    script->setToolTip(path);
    setItem(row, col::SCRIPT, script);
    setItem(row, col::FIRST, frame_item(r.first));
    setItem(row, col::LAST, frame_item(r.last));

    auto* combo = new ArrowComboBox();
    combo->setProperty("inTable", true);
    combo->setFocusPolicy(Qt::NoFocus);
    combo->setEditable(false);
    combo->setFixedHeight(26);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    combo->addItems(nodes);
    if (restored && !stored_node.isEmpty()) {
        int at = combo->findText(stored_node, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at < 0) {
            // A node the script no longer declares stays selectable as it was saved.
            combo->addItem(stored_node);
            at = combo->count() - 1;
        }
        combo->setCurrentIndex(at);
    } else if (combo->count() > 0) {
        combo->setCurrentIndex(0);
    }
    setCellWidget(row, col::NODE, new TableCellWrap(combo));

    auto* status = centred_item(QStringLiteral("等待"));
    status->setBackground(WAITING_BG);
    setItem(row, col::STATUS, status);
    setItem(row, col::ELAPSED, centred_item(QStringLiteral("-")));
}

void TaskTable::add_files(const QStringList& paths) {
    QList<NewRow> rows;
    for (const QString& raw : paths) {
        const QString path = normalize_path(raw);
        if (!QFileInfo(path).isFile())
            continue;
        const NkInfo info = parse_nk(path);
        rows.append({path, info.first_frame, info.last_frame, info.write_nodes, QString(), false});
    }
    const int start = rowCount();
    append_rows(rows);
    if (main) {
        for (int row = start; row < rowCount(); ++row)
            main->setup_row_actions(row);
    }
}

void TaskTable::add_restored_rows(const QList<TaskRecord>& records) {
    QList<NewRow> rows;
    for (const TaskRecord& r : records)
        rows.append({r.nk, r.first, r.last, parse_nk(r.nk).write_nodes, r.node, true});
    append_rows(rows);
}

QList<TaskRecord> TaskTable::records() const {
    QList<TaskRecord> out;
    for (int row = 0; row < rowCount(); ++row) {
        TaskRecord r;
        r.nk = script_path(row);
        r.first = item(row, col::FIRST) ? item(row, col::FIRST)->text() : QString();
        r.last = item(row, col::LAST) ? item(row, col::LAST)->text() : QString();
        if (ArrowComboBox* combo = node_combo(row))
            r.node = combo->currentText();
        out.append(r);
    }
    return out;
}

ArrowComboBox* TaskTable::node_combo(int row) const {
    auto* wrap = qobject_cast<TableCellWrap*>(cellWidget(row, col::NODE));
    return wrap ? qobject_cast<ArrowComboBox*>(wrap->inner()) : nullptr;
}

QString TaskTable::script_path(int row) const {
    const QTableWidgetItem* it = item(row, col::SCRIPT);
    return it ? it->toolTip() : QString();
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
        add_files(collect_dropped_scripts(paths, current_platform()));
        e->acceptProposedAction();
        return true;
    }
    default:
        break;
    }
    return QTableWidget::viewportEvent(event);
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
    QSet<int> selected_rows;
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        selected_rows.insert(i.row());

    QMenu menu(this);
    QAction* render_one = nullptr;
    QAction* render_selected = nullptr;
    QAction* remove = nullptr;
    QAction* open_out = nullptr;
    QAction* open_script = nullptr;
    QAction* copy_path = nullptr;
    QAction* clear = nullptr;
    if (row >= 0) {
        render_one = menu.addAction(QStringLiteral("仅渲染该任务"));
        if (selected_rows.size() > 1)
            render_selected = menu.addAction(QStringLiteral("渲染选中任务"));
        menu.addSeparator();
        remove = menu.addAction(QStringLiteral("移除选中任务"));
        clear = menu.addAction(QStringLiteral("清空所有任务"));
        menu.addSeparator();
        open_out = menu.addAction(QStringLiteral("打开该任务输出目录"));
        open_script = menu.addAction(QStringLiteral("打开该任务脚本目录"));
        copy_path = menu.addAction(QStringLiteral("复制脚本完整路径"));
        if (!selected_rows.contains(row)) {
            clearSelection();
            selectRow(row);
        }
    } else {
        if (!selected_rows.isEmpty()) {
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
    } else if (chosen == remove) {
        if (main)
            main->rm_rows();
    } else if (chosen == clear) {
        setRowCount(0);
        if (main)
            main->log_msg(QStringLiteral("已清空所有任务"));
    } else if (chosen == open_out) {
        if (main)
            main->open_render_path(row);
    } else if (chosen == open_script) {
        if (main)
            main->open_script_folder(row);
    } else if (chosen == copy_path) {
        const QTableWidgetItem* it = item(row, col::SCRIPT);
        const QString full =
            it ? (it->toolTip().isEmpty() ? it->text() : it->toolTip()) : QString();
        QApplication::clipboard()->setText(full);
        if (main)
            main->log_msg(QStringLiteral("已复制脚本路径：%1").arg(full));
    }
}

} // namespace morvane
