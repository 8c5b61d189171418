#pragma once

#include "core/batch/verdict.h"
#include "core/render/process_list.h"
#include "core/render/render_runner.h"
#include "core/render/stop_event.h"

#include <QHash>
#include <QMainWindow>
#include <QSettings>
#include <QStringList>
#include <memory>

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
class ArrowSpinBox;
class BatchEngine;
class BatchRun;
class ExecLineEdit;
class LogText;
class TaskList;
class SlurmEngine;
class RenderEngine;
class TaskTable;
class TaskTableModel;
class UpdateController;
enum class RunScope;
struct RunPlan;

// The main window: wires the task list and the batch to the table, the header, the log pane
// and the status bar; it owns the settings store and the day's render log path.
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
    // The day's render log.
    QString log_file() const { return log_file_; }
    // The fixed flags every render gets after the user's arguments.
    QStringList nuke_flags() const { return nuke_flags_; }
    // A batch is running or its threads are still winding down.
    bool is_rendering() const;
    // Render options passed to every run; a seam for tests and benchmarks.
    void set_render_options(const RenderOptions& options) { render_options_ = options; }
    // Seconds a retry waits after a licence failure; a seam for tests.
    void set_licence_wait(double seconds) { licence_wait_ = seconds; }

    // What the buttons, menus, shortcuts and the table's requests do.
    void add_nk();
    // Adds the scripts and script folders named by `paths` as a drop on the table does, then
    // brings the window to the front; used for the command line and for later starts.
    void open_paths(const QStringList& paths);
    void rm_rows();
    void clear_all_tasks();
    void open_render_path(int row);
    void open_script_folder(int row);
    void start_batch();
    void start_selected();
    void render_single_task(int row);
    // Checks the row's output files now and renders only the frames that are missing.
    void render_missing_frames(int row);
    void stop_batch();
    // "浏览…" beside the executable field, and "设置 › 并行线程数…".
    void browse_exe();
    void set_threads();
    // "设置 › 失败重试次数…", "卡住超时（秒）…" and "输出报错视为失败".
    void set_retries();
    // "设置 › 分块帧数…": frames per Nuke call, 0 for the whole range.
    void set_chunk_size();
    void set_stall_timeout();
    void set_errors_fail(bool on);
    // "设置 › 农场设置…": the farm folder, the Slurm partition and sbatch arguments.
    void edit_farm_settings();
    // At start: offers to take up a farm batch that the last run left on the cluster.
    void offer_farm_reattach();
    // Ctrl+C or a kill: the window closes without a question. A local render stops with its
    // group; farm jobs stay on the cluster with their record open, as "否" leaves them.
    void quit_on_signal();
    // Task autosave: the whole list to the autosave file, and back at start-up.
    void save_tasks();
    void load_tasks();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static void style_progress(QProgressBar* bar, const QString& color);
    void build_menus();
    void build_status_bar();
    QFrame* build_header();
    void restore_window();
    void update_task_info();
    // Adds the scripts that dropped or passed paths name, and says what was left out.
    void add_dropped(const QStringList& normalized);
    // Tells in the log and the status bar that `count` scripts or paths were left out for
    // names that are not valid UTF-8.
    void report_undecodable(int count);

    // Header: executable picker and render settings.
    void on_exec_dropped(const QString& path, const QString& args);
    void on_threads_spin_changed(int v);
    void on_render_mode_changed();
    // The threads box is disabled in farm mode, where the cluster decides, with a tip saying so.
    void show_threads_for_mode();

    // Batch start, progress and end.
    void start_rows(const QList<int>& rows, RunScope scope);
    // Whether a one-row batch may start: nothing renders (else says so) and the row exists.
    bool single_row_can_start(int row);
    // Tells why a single row was refused; false when it was.
    bool accept_single_plan(int row, const RunPlan& plan);
    void launch(const RunPlan& plan);
    // A new batch's start time and an empty bar over its total.
    void reset_batch_view();
    void set_rendering_ui_locked(bool locked);
    void on_task_stage(int row, const StageReport& stage);
    void on_frames(int row, int count);
    void on_task_started(int row, const QString& name);
    void on_task_finished(int row, double seconds);
    void on_task_note(int row, const QString& text);
    void on_progress();
    void batch_finished();
    // Paints the stage reports gathered since the last paint.
    void paint_batch_reports();
    // Sets the bar's text from `format`, its "%v" the frames really rendered (the bar itself
    // also fills for the frames of tasks that ended without them).
    void set_bar_format(const QString& format);
    void schedule_batch_paint();
    void shutdown_system(int delay = 60);

    std::unique_ptr<QSettings> s_;
    QStringList nuke_flags_;
    QString log_file_;
    RenderOptions render_options_;
    double licence_wait_ = VerdictRules{}.licence_wait;

    // The batch as data, and the engine that runs its jobs.
    TaskList* tasks_ = nullptr;
    BatchRun* run_ = nullptr;
    StopEvent stop_event_;
    ProcessList processes_;
    BatchEngine* engine_ = nullptr;
    SlurmEngine* farm_engine_ = nullptr;
    RenderEngine* active_engine_ = nullptr; // the engine of the last batch
    double batch_start_time_ = 0.0;
    bool batch_finished_called_ = false;
    bool is_rendering_ = false;
    bool quitting_on_signal_ = false;
    QHash<int, StageReport> pending_stages_;
    QTimer* paint_timer_ = nullptr;

    // Parts of the window.
    TaskTableModel* task_model_ = nullptr;
    TaskTable* table_ = nullptr;
    LogText* log_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QLabel* task_info_label_ = nullptr;
    ExecLineEdit* exec_edit_ = nullptr;
    QLabel* args_preview_ = nullptr;
    ArrowComboBox* mode_cb_ = nullptr;
    ArrowSpinBox* threads_spin_ = nullptr;
    QCheckBox* auto_cb_ = nullptr;
    QPushButton* act_start_ = nullptr;
    QPushButton* act_start_selected_ = nullptr;
    QPushButton* act_stop_ = nullptr;
    QPushButton* btn_add_ = nullptr;
    QPushButton* btn_rm_ = nullptr;
    QPushButton* btn_clr_ = nullptr;
    QTimer* autosave_timer_ = nullptr;
    QLabel* ad_label_ = nullptr;
    QString ad_text_orig_;
    QString bar_format_;
    QLabel* author_label_ = nullptr;
    QProgressBar* cpu_bar_ = nullptr;
    QProgressBar* mem_bar_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* sys_timer_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    UpdateController* update_ = nullptr;

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace morvane
