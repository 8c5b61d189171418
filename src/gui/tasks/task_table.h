#pragma once

#include "core/tasks/task_autosave.h"

#include <QTableWidget>
#include <functional>

class QMenu;

namespace morvane {

class Main;
class ArrowComboBox;

// Column numbers of the task table.
namespace col {
inline constexpr int SCRIPT = 0;
inline constexpr int FIRST = 1;
inline constexpr int LAST = 2;
inline constexpr int NODE = 3;
inline constexpr int STATUS = 4;
inline constexpr int ELAPSED = 5;
inline constexpr int ACTION = 6;
} // namespace col

// The list of scripts to render: one row per task, seven columns, files and folders dropped
// onto it become rows.
class TaskTable : public QTableWidget {
    Q_OBJECT
public:
    explicit TaskTable(QWidget* parent = nullptr);

    // Appends one row per existing file, scanning each script for its range and Write nodes.
    void add_files(const QStringList& paths);
    // Appends rows restored from the autosave (frame texts and paths as stored); the caller
    // adds the row buttons.
    void add_restored_rows(const QList<TaskRecord>& records);
    // What the autosave keeps of every row, in row order.
    QList<TaskRecord> records() const;

    // The combo box of column 3, or nullptr.
    ArrowComboBox* node_combo(int row) const;
    // The script path of a row: column 0's tool tip.
    QString script_path(int row) const;

    Main* main = nullptr;
    // Shows a context menu and returns the choice; replaced in tests, which cannot click.
    std::function<QAction*(QMenu&, const QPoint&)> choose_from_menu;

Q_SIGNALS:
    // "仅渲染该任务" / the row button: render this row alone.
    void render_row_requested(int row);
    // "渲染选中任务".
    void render_selected_requested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Everything a new row is built from.
    struct NewRow {
        QString path;
        QString first;
        QString last;
        QStringList nodes;
        QString stored_node; // the autosave's node, selected even when the script lost it
        bool restored = false;
    };
    void append_rows(const QList<NewRow>& rows);
    void fill_row(int row, const NewRow& r);
    void handle_context_menu(QContextMenuEvent* event);
};

} // namespace morvane
