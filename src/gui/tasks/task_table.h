#pragma once

#include "gui/tasks/task_table_model.h"

#include <QTableView>
#include <functional>
#include <optional>

class QMenu;

namespace morvane {

class NodeDelegate;
class RowButtonDelegate;

// The list of scripts to render: one row per task over the task model, files and folders
// dropped onto it become rows. It shows and forwards; what a request does is the window's.
class TaskTable : public QTableView {
    Q_OBJECT
public:
    explicit TaskTable(TaskTableModel* model, QWidget* parent = nullptr);

    TaskTableModel* task_model() const { return model_; }
    // Rows with at least one selected cell, ascending.
    QList<int> selected_rows() const;
    // While a batch runs: no edits, drops or context menu, and the existing rows' node choice
    // and button are disabled.
    void set_locked(bool locked);

    // Shows a context menu and returns the choice; replaced in tests, which cannot click.
    std::function<QAction*(QMenu&, const QPoint&)> choose_from_menu;

Q_SIGNALS:
    // "仅渲染该任务" / the row button: render this row alone.
    void render_row_requested(int row);
    // "仅渲染缺帧": render the frames of this row whose files are missing.
    void render_missing_requested(int row);
    // "渲染选中任务".
    void render_selected_requested();
    void remove_selected_requested();
    // "清空所有任务" from the menu: cleared without a question.
    void clear_requested();
    void open_output_requested(int row);
    void open_script_folder_requested(int row);
    // The script's full path went to the clipboard.
    void path_copied(const QString& path);
    // A drop left out `count` scripts or paths whose names are not valid UTF-8.
    void undecodable_skipped(int count);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void handle_context_menu(QContextMenuEvent* event);
    // Handles a press on the node choice or the row button; false for any other cell.
    bool press_control(QMouseEvent* event);

    TaskTableModel* model_;
    NodeDelegate* nodes_;
    RowButtonDelegate* buttons_;
    std::optional<EditTriggers> edit_triggers_;
    std::optional<Qt::ContextMenuPolicy> menu_policy_;
};

} // namespace morvane
