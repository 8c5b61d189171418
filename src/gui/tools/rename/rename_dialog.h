#pragma once

#include "core/tools/rename/rename_rules.h"
#include "core/tools/rename/rename_worker.h"

#include <QDialog>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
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

    // Asks for files with the file chooser, adds them, then previews.
    void act_add();
    // Adds a file, or every eligible file below a folder; duplicates and missing paths are
    // ignored.
    void append_file(const QString& path);
    // Adds files and folders as a drop on the table does (no preview); used for a drop and
    // for the paths named on the command line.
    void add_paths(const QStringList& paths);
    // Removes the selected rows, then previews.
    void act_remove();
    // Marks an invalid find pattern in red, or previews when it is valid.
    void on_regex_change();
    // Writes the new names of the ticked rows and marks names that occur twice; the log warns
    // of them once the preview has stood for a moment, not for each key typed into a rule.
    void update_preview();
    // "预览": previews, and warns of names that occur twice at once.
    void act_preview();
    // The new name for the file at `old_path` in row `row`, by the current rule fields; empty
    // when the rule cannot be applied.
    std::optional<QString> _build_name(const QString& old_path, int row) const;
    // Starts a worker on the ticked rows that have a new name.
    void act_rename();
    // Asks the running worker to stop after the file in hand.
    void act_cancel();
    // The worker has ended: unlock the start button and tell the user.
    void on_done();
    void on_context_menu(const QPoint& pos);
    // Copies the path of a double-clicked path cell.
    void on_double_click(const QModelIndex& index);

    // True from the start of a rename until its end has been handled.
    bool is_running() const { return running; }
    // Deletes the dialog once no rename runs, at once if none does; used after it is closed.
    void dispose_when_idle();

    // The file dialog of act_add; replaceable so that nothing waits for a user in tests.
    using FileChooser = std::function<QStringList(QWidget* parent, const QString& title)>;
    void set_file_chooser(FileChooser chooser) { choose_files = std::move(chooser); }

    QStandardItemModel* model = nullptr;
    DropTableView* table = nullptr;
    QComboBox* cmb_mode = nullptr;
    QLineEdit* ed_find = nullptr;
    QLineEdit* ed_repl = nullptr;
    QLineEdit* ed_pre = nullptr;
    QLineEdit* ed_suf = nullptr;
    QLineEdit* ed_base = nullptr;
    QSpinBox* sp_pad = nullptr;
    QSpinBox* sp_start = nullptr;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_remove = nullptr;
    QPushButton* btn_preview = nullptr;
    QPushButton* btn_do = nullptr;
    QPushButton* btn_cancel = nullptr;
    QProgressBar* progress = nullptr;
    QPlainTextEdit* log = nullptr;
    std::unique_ptr<RenameWorker> worker;

private:
    void build_ui();
    RenameRule current_rule() const;
    void add_row(const QString& path);
    // The row a task of the running worker came from, or -1 once that row is gone.
    int task_row(int index) const;
    // Logs the warning for names that occur twice in the preview that stands, if one is due.
    void warn_conflicts_now();

    // Rows of the current run's tasks; a removed row turns its entry invalid.
    std::vector<QPersistentModelIndex> task_rows;
    // path_key of every row's path, for the duplicate test.
    QSet<QString> known_paths;
    FileChooser choose_files;
    // Runs while a preview with names that occur twice waits to be warned of.
    QTimer* conflict_timer = nullptr;
    bool conflict_pending = false;
    bool running = false;
    bool dispose_pending = false;
};

// Opens the renamer modally over `parent`; the dialog stays alive until a rename it started
// has ended, also after it is closed.
void open_renamer(QWidget* parent);

} // namespace morvane
