#pragma once

#include "gui/tasks/task_table_model.h"

#include <QTableView>
#include <functional>

class QMenu;

namespace morvane {

class NodeDelegate;
class RowButtonDelegate;

// The list of scripts to render: one row per task over the task model, files and folders
// dropped onto it become rows, and rows dragged within it ask to move. It shows and forwards;
// what a request does is the window's.
class TaskTable : public QTableView {
    Q_OBJECT
public:
    explicit TaskTable(TaskTableModel* model, QWidget* parent = nullptr);

    TaskTableModel* task_model() const { return model_; }
    // Rows with at least one selected cell, ascending.
    QList<int> selected_rows() const;
    // While a batch runs, the menu offers no new start and no clearing; the rows the batch
    // holds lock themselves (see TaskTableModel::held).
    void set_running(bool running);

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
    // "上移" / "下移" (Ctrl+↑ / Ctrl+↓): the selected rows one row up (-1) or down (+1).
    void step_requested(int step);
    // "移到最前" or a drag within the table: `rows` to stand together, the first of them at
    // row `to` of the list without them.
    void move_requested(const QList<int>& rows, int to);
    // "停止此任务".
    void stop_task_requested(int row);
    // "重新排队": the ended rows among `rows`.
    void requeue_requested(const QList<int>& rows);
    // "重新渲染失败任务".
    void rerender_failed_requested();
    void open_output_requested(int row);
    // "在查看器中打开": the row's frames in the viewer the settings name.
    void open_viewer_requested(int row);
    // "生成预览视频": a preview movie of each of `rows` that ended done.
    void preview_requested(const QList<int>& rows);
    void open_script_folder_requested(int row);
    // "查看日志", or a double-click on the row's status or elapsed cell or on its row header
    // (cells that no editor opens on): show the logs of the row's task.
    void logs_requested(int row);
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
    void startDrag(Qt::DropActions supported) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void handle_context_menu(QContextMenuEvent* event);
    // Handles a press on the node choice or the row button; false for any other cell.
    bool press_control(QMouseEvent* event);
    // The row a drop at `pos` goes before: the nearer edge of the row under it.
    int drop_row(const QPoint& pos) const;
    void show_drop_line(int row);

    TaskTableModel* model_;
    NodeDelegate* nodes_;
    RowButtonDelegate* buttons_;
    QAction* move_up_;
    QAction* move_down_;
    bool running_ = false;
    int drop_line_ = -1; // the row a drag within the table would go before, -1 when none
};

} // namespace morvane
