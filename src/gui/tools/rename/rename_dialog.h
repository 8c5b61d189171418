#pragma once

#include "core/tools/rename/rename_rules.h"
#include "core/tools/rename/rename_worker.h"

#include <QDialog>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTimer;

namespace morvane {

class DropTableView;

// The batch renamer: a table of files, the rule fields, a preview that marks clashing new
// names, and a worker thread that renames the ticked files without overwriting anything.
class RenameDialog : public QDialog {
    Q_OBJECT
public:
    explicit RenameDialog(QWidget* parent = nullptr);
    // Waits for a running worker (it stops after the file in hand) so no thread outlives us.
    ~RenameDialog() override;

    // Table columns.
    enum Column { COL_ENABLED, COL_PATH, COL_NEW_NAME, COL_STATUS, COL_ERROR };

    // Adds files and folders as a drop on the table does (no preview): a file itself, every
    // eligible file below a folder; duplicates and missing paths are left out. Used for a
    // drop and for the paths named on the command line.
    void add_paths(const QStringList& paths);
    // Removes the selected rows, then previews.
    void remove_selected();
    // Starts a worker on the ticked rows that have a new name.
    void start_rename();

    // True from the start of a rename until its end has been handled.
    bool is_running() const { return running_; }
    // Deletes the dialog once no rename runs, at once if none does; used after it is closed.
    void dispose_when_idle();

private:
    void build_ui();
    RenameRule current_rule() const;
    // Asks for files with the file chooser, adds them, then previews.
    void choose_files();
    // Adds a file, or every eligible file below a folder.
    void append_file(const QString& path);
    void add_row(const QString& path);
    // Marks an invalid find pattern in red, or previews when it is valid.
    void on_find_changed();
    // Writes the new names of the ticked rows and marks names that occur twice; the log warns
    // of them once the preview has stood for a moment, not for each key typed into a rule.
    void update_preview();
    // "预览": previews, and warns of names that occur twice at once.
    void preview_now();
    // Asks the running worker to stop after the file in hand.
    void cancel_rename();
    // The worker has ended: unlock the start button and tell the user.
    void finish_run();
    void show_context_menu(const QPoint& pos);
    // Copies the path of a double-clicked path cell.
    void copy_clicked_path(const QModelIndex& index);
    // The row a task of the running worker came from, or -1 once that row is gone.
    int task_row(int index) const;
    // Logs the warning for names that occur twice in the preview that stands, if one is due.
    void warn_conflicts_now();

    QStandardItemModel* model_ = nullptr;
    DropTableView* table_ = nullptr;
    QComboBox* mode_box_ = nullptr;
    QLineEdit* find_edit_ = nullptr;
    QLineEdit* replace_edit_ = nullptr;
    QLineEdit* prefix_edit_ = nullptr;
    QLineEdit* suffix_edit_ = nullptr;
    QLineEdit* base_edit_ = nullptr;
    QSpinBox* pad_spin_ = nullptr;
    QSpinBox* start_spin_ = nullptr;
    QPushButton* start_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    std::unique_ptr<RenameWorker> worker_;

    // Rows of the current run's tasks; a removed row turns its entry invalid.
    std::vector<QPersistentModelIndex> task_rows_;
    // path_key of every row's path, for the duplicate test.
    QSet<QString> known_paths_;
    // Runs while a preview with names that occur twice waits to be warned of.
    QTimer* conflict_timer_ = nullptr;
    bool conflict_pending_ = false;
    bool running_ = false;
    bool dispose_pending_ = false;
};

// Opens the renamer modally over `parent`; the dialog stays alive until a rename it started
// has ended, also after it is closed.
void open_renamer(QWidget* parent);

} // namespace morvane
