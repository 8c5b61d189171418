#pragma once

#include "core/platform/handover.h"

#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <memory>

class QAction;
class QSplitter;

namespace morvane {

class BatchController;
class HistoryRecorder;
class HistoryWindow;
class BatchEstimate;
class BatchStatusBar;
class HeaderBar;
class LogText;
class LogViewer;
class RowThumbnails;
class TaskList;
class TaskTable;
class TaskTableModel;
class UpdateController;
struct BatchSummary;
struct StartRefusal;
struct LaunchSettings;
enum class RunScope;

// The main window: shows the task list in the table, hands starts and stops to the batch
// controller and shows its reports in the log pane and the status bar; it owns the settings
// store and the day's render log path.
class Main : public QMainWindow {
    Q_OBJECT
public:
    explicit Main(QWidget* parent = nullptr);
    ~Main() override;

    // Writes "[time] message" to the pane and appends it to the day's render log.
    void log_msg(const QString& message);
    // The day's render log.
    QString log_file() const { return log_file_; }
    // A batch is running or its threads are still winding down.
    bool is_rendering() const;
    // Adds the scripts and script folders named by the hand-over as a drop on the table does,
    // each new row with the hand-over's range and node, then brings the window to the front;
    // used for the command line and for later starts.
    void open_paths(const Handover& handover);
    // Ctrl+C or a kill: the window closes without a question. A local render stops with its
    // group; farm jobs stay on the cluster with their record open, as "否" leaves them.
    void quit_on_signal();
    // Task autosave: the whole list to the autosave file, and back at start-up.
    void save_tasks();
    void load_tasks();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The start-up steps that wait until the window has first painted.
    void finish_start();
    void build_menus();
    void build_actions();
    void connect_table();
    void connect_batch();
    void restore_window();
    void update_task_info();
    void open_log();
    // Shows the attempt logs of the row's task in the log viewer.
    void show_task_logs(int row);
    // The history window (历史…), made on first use and read again on each later one.
    void open_history();
    void add_nk();
    void rm_rows();
    void clear_all_tasks();
    // Reordering: during a batch only rows that have not started move (else says so).
    bool rows_can_move(const QList<int>& rows);
    void step_selected(int step);
    void move_rows(const QList<int>& rows, int to);
    void open_render_path(int row);
    void open_script_folder(int row);
    // The row's thumbnails in the script cell, and its frames in the viewer.
    void set_up_thumbnails();
    // "在查看器中打开": the viewer command of the settings on the row's frames, or the first
    // frame with the desktop's default application when none is set.
    void open_in_viewer(int row);
    // Adds the scripts that dropped or passed paths name, with the range and node given (if
    // any), and says what was left out.
    void add_dropped(const QStringList& normalized,
                     const std::optional<FrameRange>& frames = std::nullopt,
                     const QString& node = QString());
    // Tells in the log and the status bar that `count` scripts or paths were left out for
    // names that are not valid UTF-8.
    void report_undecodable(int count);
    void on_mode_changed();

    // Starts and stops, with the dialogs that tell why one was refused.
    LaunchSettings launch_settings() const;
    void start_batch();
    void start_selected();
    void render_single_task(int row);
    // Checks the row's output files now and renders only the frames that are missing.
    void render_missing_frames(int row);
    // Whether a one-row batch may start: nothing renders (else says so) and the row exists.
    bool single_row_can_start(int row);
    void stop_batch();
    // The running batch's queue: one task stopped, ended rows queued again, the failed ones
    // rendered again, the batch paused or resumed.
    void stop_task(int row);
    void requeue_rows(const QList<int>& rows);
    void rerender_failed();
    void toggle_pause();
    // The running batch takes tasks and orders: it has not ended, and no stop is winding it down.
    bool batch_is_live() const;
    // At start: offers to take up a farm batch that the last run left on the cluster.
    void offer_farm_take_up();
    void on_refused(const StartRefusal& r);
    void set_rendering_ui_locked(bool locked);
    void on_batch_finished(const BatchSummary& summary);
    void shutdown_system(int delay = 60);

    std::unique_ptr<QSettings> s_;
    QString log_file_;
    TaskList* tasks_ = nullptr;
    BatchController* batch_ = nullptr;
    HistoryRecorder* history_ = nullptr; // records the batches of `batch_`
    BatchEstimate* estimate_ = nullptr;  // the running batch's time left
    bool is_rendering_ = false;
    bool quitting_on_signal_ = false;
    bool single_start_ = false; // the start being made is of one row
    bool taking_up_ = false;    // a farm batch left running is being taken up
    bool stage_on_bar_ = false; // the running batch renders one task at a time

    QAction* pause_action_ = nullptr;
    HeaderBar* header_ = nullptr;
    TaskTableModel* task_model_ = nullptr;
    TaskTable* table_ = nullptr;
    RowThumbnails* thumbnails_ = nullptr;
    LogText* log_ = nullptr;
    QPointer<LogViewer> log_viewer_;
    int log_viewer_task_ = 0; // the task whose logs the viewer shows
    QPointer<HistoryWindow> history_window_;
    QSplitter* splitter_ = nullptr;
    BatchStatusBar* status_ = nullptr;
    UpdateController* update_ = nullptr;
};

} // namespace morvane
