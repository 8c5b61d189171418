#pragma once

#include "core/render/process_list.h"
#include "core/render/render_job.h"
#include "core/render/render_runner.h"
#include "core/render/stop_event.h"

#include <QAbstractItemView>
#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <memory>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QProgressBar;
class QSplitter;
class QSystemTrayIcon;
class QTimer;

namespace morvane {

class ArrowComboBox;
class BatchEngine;
class UpdateController;
class ArrowSpinBox;
class ExecLineEdit;
class LogText;
class TaskTable;

// The main window: owns the settings store, the batch primitives, the render log path, the
// menus, the log pane and the status bar for the whole run.
class Main : public QMainWindow {
    Q_OBJECT
public:
    explicit Main(QWidget* parent = nullptr);
    ~Main() override;

    // Writes "[time] message" to the pane and appends it to the day's render log.
    void log_msg(const QString& message);
    // Opens the day's render log with the desktop's default application.
    void open_log();
    // Samples CPU and memory load into the two status-bar meters.
    void update_sys();

    static void style_progress(QProgressBar* bar, const QString& color);

    // Row operations of the task table.
    void setup_row_actions(int row);
    void open_render_path(int row);
    void open_script_folder(int row);
    void add_nk();
    // Adds the scripts and script folders named by `paths` as a drop on the table does, then
    // brings the window to the front; used for the command line and for later starts.
    void open_paths(const QStringList& paths);
    void rm_rows();
    void clear_all_tasks();
    void update_task_info();

    // Header: executable picker and render settings.
    QFrame* build_header();
    void on_exec_dropped(const QString& path, const QString& args);
    void browse_exe();
    int _default_threads_value() const;
    void on_threads_spin_changed(int v);
    void set_threads();
    void on_render_mode_changed();

    // Batch start, stop and progress.
    void start_batch();
    void start_selected();
    void render_single_task(int row);
    void _start_batch_rows(const QList<int>& rows, const QString& scope);
    void stop_batch();
    void _set_rendering_ui_locked(bool locked);
    bool _is_rendering_now() const;
    void on_task_stage(int row, const QString& stage);
    void on_frame();
    void on_task_started(int row, const QString& name);
    void on_task_finished(int row, double seconds);
    void batch_finished();
    // Paints the stage and frame reports gathered since the last paint.
    void paint_batch_reports();
    void shutdown_system(int delay = 60);
    // The closing steps of every start: progress bar, Nuke command, worker count, pool,
    // dispatcher, lock.
    void begin_batch();

    // Tools and the version check.
    void open_converter();
    void open_renamer();

    // Task autosave: the whole table to the autosave file, and back at start-up.
    void save_tasks();
    void load_tasks();

    // Members named as the rest of the program refers to them.
    std::unique_ptr<QSettings> s;
    StopEvent stop_event;
    ProcessList processes;
    QStringList nuke_flags;
    QString log_file;
    LogText* log = nullptr;
    QSplitter* splitter = nullptr;
    TaskTable* table = nullptr;
    QLabel* task_info_label = nullptr;
    ExecLineEdit* exec_edit = nullptr;
    QLabel* args_preview = nullptr;
    ArrowComboBox* mode_cb = nullptr;
    ArrowSpinBox* threads_spin = nullptr;
    QCheckBox* auto_cb = nullptr;
    QPushButton* act_start = nullptr;
    QPushButton* act_start_selected = nullptr;
    QPushButton* act_stop = nullptr;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_rm = nullptr;
    QPushButton* btn_clr = nullptr;
    QTimer* autosave_timer = nullptr;
    QLabel* ad_label = nullptr;
    QString ad_text_orig;
    QLabel* author_label = nullptr;
    QProgressBar* cpu_bar = nullptr;
    QProgressBar* mem_bar = nullptr;
    QProgressBar* progress = nullptr;
    QTimer* sys_timer = nullptr;
    QSystemTrayIcon* tray = nullptr;
    UpdateController* update = nullptr;

    // Batch state; touched on the GUI thread only, except what the engine guards itself.
    BatchEngine* engine = nullptr;
    QList<RenderJob> jobs;
    QHash<int, int> job_expected_frames;
    QSet<int> _cancelled_rows;
    std::optional<QList<int>> _run_rows;
    QString _run_scope = QStringLiteral("all");
    QSet<int> _finished_rows;
    long long done = 0;
    long long total = 0;
    double batch_start_time = 0.0;
    bool _batch_finished_called = false;
    bool _is_rendering = false;
    std::optional<QAbstractItemView::EditTriggers> _table_edit_triggers;
    std::optional<Qt::ContextMenuPolicy> _table_ctx_policy;
    // Seams for tests: render options passed to every run, and a fixed platform for the
    // splitting of the extra arguments.
    RenderOptions render_options;

private:
    void schedule_batch_paint();
    QHash<int, QString> _pending_stages;
    QTimer* _paint_timer = nullptr;

public:
Q_SIGNALS:
    void task_started(int row, const QString& name);
    void task_finished(int row, double seconds);
    void frame_rendered();
    void task_stage(int row, const QString& stage);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_menus();
    void build_status_bar();
    void restore_window();

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace morvane
