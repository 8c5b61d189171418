/*
 * Builds and runs the main window of a batch renderer. The constructor makes the task list, batch
 * controller, history and estimate first, then the header, table, log pane and status bar, wires
 * them together, and restores the last geometry and task list. Icon, tray and farm checks wait
 * until after the first paint. One TaskList feeds the table model, batch controller, history and
 * thumbnails; slots address rows by index, and by TaskId where a row may move. Closing settles
 * farm jobs and a running batch before saving window state and tasks, and the destructor deletes
 * the batch controller before the list.
 */
#include "gui/app/main_window.h"

#include "core/app_info.h"
#include "core/batch/batch_controller.h"
#include "core/batch/batch_estimate.h"
#include "core/history/history_prior.h"
#include "core/history/history_recorder.h"
#include "core/history/past_runs.h"
#include "core/platform/dpi_awareness.h"
#include "core/platform/paths.h"
#include "core/platform/platform.h"
#include "core/render/render_log.h"
#include "core/render/script_scanner.h"
#include "core/settings/settings_store.h"
#include "core/tasks/script_tasks.h"
#include "core/tasks/task_autosave.h"
#include "core/tasks/task_list.h"
#include "core/tasks/task_paths.h"
#include "gui/app/batch_status_bar.h"
#include "gui/app/first_paint.h"
#include "gui/app/header_bar.h"
#include "gui/app/log_text.h"
#include "gui/app/settings_menu.h"
#include "gui/history/history_window.h"
#include "gui/logs/log_viewer.h"
#include "gui/media/row_thumbnails.h"
#include "gui/tasks/task_table.h"
#include "gui/tools/rename/rename_dialog.h"
#include "gui/tools/video_convert/convert_dialog.h"
#include "gui/ui/desktop.h"
#include "gui/ui/info_dialogs.h"
#include "gui/ui/prompter.h"
#include "gui/ui/resources.h"
#include "gui/ui/theme.h"
#include "gui/ui/tray_notifications.h"
#include "gui/update/update_controller.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenuBar>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace morvane {

Main::Main(QWidget* parent) : QMainWindow(parent) {
    // Title and size; the icon and the tray come once the window has first painted.
    setWindowTitle(QStringLiteral("Morvane v%1").arg(QLatin1String(APP_VERSION)));
    resize(1020, 760);
    request_dpi_awareness();

    // The names come before the data directory is first used.
    QCoreApplication::setOrganizationName(QLatin1String(ORG));
    QCoreApplication::setApplicationName(QLatin1String(APP));
    // s_ is set here, before anything below dereferences it.
    s_ = open_settings();

    // The batch as data, its controller, and the day's render log.
    tasks_ = new TaskList(this);
    tasks_->setObjectName(QStringLiteral("TaskList"));
    batch_ = new BatchController(*tasks_, this);
    batch_->setObjectName(QStringLiteral("BatchController"));
    // History and estimate both follow the batch controller, so they are made after it.
    history_ = new HistoryRecorder(*batch_, *tasks_, history_path(*s_), history_days(*s_), this);
    estimate_ = new BatchEstimate(*batch_, *tasks_, this);
    // HistoryPrior is parented to estimate_ and kept in no member; estimate_ owns and deletes it.
    new HistoryPrior(*estimate_, *batch_, history_path(*s_), estimate_);
    const QDateTime now = QDateTime::currentDateTime();
    // log_file_ is fixed from this one timestamp, so every log_msg of the session writes to the
    // same file.
    log_file_ = render_log_path(get_default_data_dir(), now);
    write_window_header(log_file_, now);

    // The light theme, before any widget is made.
    apply_light_theme(this);
    update_ = new UpdateController(this);
    build_menus();

    // Header, table, log pane and splitter, status bar.
    header_ = new HeaderBar(*s_, this);
    task_model_ = new TaskTableModel(*tasks_, this);
    // The model asks the batch controller, row by row, whether it holds the row and whether the
    // row is waiting, instead of keeping its own copy.
    task_model_->set_batch_rows({[this](int row) { return batch_->holds(row); },
                                 [this](int row) { return batch_->waiting(row); }});
    // Rows with no elapsed time from the estimate get no live time; the others get elapsed and
    // remaining time.
    task_model_->set_live_times([this](int row) -> std::optional<TaskTableModel::LiveTime> {
        const auto elapsed = estimate_->elapsed(row);
        if (!elapsed)
            return std::nullopt;
        return TaskTableModel::LiveTime{*elapsed, estimate_->task_left(row)};
    });
    table_ = new TaskTable(task_model_, this);
    log_ = new LogText(this);
    log_->setObjectName(QStringLiteral("LogText"));
    connect(log_, &LogText::open_log_requested, this, &Main::open_log);
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("MainSplitter"));
    splitter_->addWidget(table_);
    splitter_->addWidget(log_);
    // The log pane may be collapsed, and extra height splits six to two in the table's favour. The
    // 520/160 split holds only until restore_window applies a saved one.
    splitter_->setCollapsible(1, true);
    splitter_->setStretchFactor(0, 6);
    splitter_->setStretchFactor(1, 2);
    splitter_->setSizes({520, 160});
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(header_);
    layout->addWidget(splitter_);
    setCentralWidget(central);
    status_ = new BatchStatusBar(this);
    setStatusBar(status_);
    auto* sys_timer = new QTimer(this);
    sys_timer->setInterval(1000);
    connect(sys_timer, &QTimer::timeout, status_, &BatchStatusBar::update_sys);
    // Each second, time left is shown only while a batch runs and is not stopping; otherwise an
    // empty string clears it.
    connect(sys_timer, &QTimer::timeout, this, [this] {
        status_->show_time_left(
            batch_ && batch_->running() && !batch_->stopping()
                ? batch_left_text(estimate_->batch_left(), QDateTime::currentDateTime())
                : QString());
    });
    sys_timer->start();

    // These run after header, table, batch controller and status bar exist, because each connects
    // to them.
    build_actions();
    connect_table();
    connect_batch();
    set_up_thumbnails();

    // One silent version check once the window is up.
    QTimer::singleShot(1500, this, [this] { update_->check_for_updates(true); });
    // Autosave every five minutes.
    auto* autosave = new QTimer(this);
    autosave->setInterval(300000);
    connect(autosave, &QTimer::timeout, this, &Main::save_tasks);
    autosave->start();

    // Window geometry and state from the last close, and the saved task list.
    restore_window();
    // Tasks load after restore_window and before the first paint.
    load_tasks();
    after_first_paint(this, [this] { finish_start(); });
}

Main::~Main() {
    // Stop and join the batch threads before the task list they report to goes.
    delete batch_;
    // Cleared so code that tests batch_ for null sees it gone.
    batch_ = nullptr;
}

// What the first sight of the window does not need: decoding the window icon, asking the
// desktop for a tray (a D-Bus round trip on Linux), and looking in the farm folder for a batch
// left running, whose question then comes over a painted window that has its icon.
void Main::finish_start() {
    const QIcon app_icon = icon(QStringLiteral("icon.ico"));
    QApplication::setWindowIcon(app_icon);
    setWindowIcon(app_icon);
    init_tray(this);
    offer_farm_take_up();
}

void Main::build_menus() {
    QMenuBar* bar = menuBar();
    // Clearing first keeps a second call from adding the menus twice.
    bar->clear();
    QMenu* file = bar->addMenu(tr("文件"));
    file->addAction(tr("添加任务…"), QKeySequence(QStringLiteral("Ctrl+O")), this, &Main::add_nk);
    file->addAction(tr("打开日志"), QKeySequence(QStringLiteral("Ctrl+L")), this, &Main::open_log);
    file->addAction(tr("历史…"), QKeySequence(QStringLiteral("Ctrl+H")), this, &Main::open_history);
    file->addSeparator();
    file->addAction(tr("退出"), QKeySequence(QStringLiteral("Ctrl+Q")), this, &QWidget::close);
    QMenu* tools = bar->addMenu(tr("工具"));
    tools->addAction(tr("格式转换…"), this, [this] { open_converter(this); });
    tools->addAction(tr("批量重命名…"), this, [this] { open_renamer(this); });
    auto* settings = new SettingsMenu(*s_, this);
    connect(settings, &SettingsMenu::changed, this, &Main::log_msg);
    connect(settings, &SettingsMenu::threads_set, this,
            [this](int n) { header_->show_threads(n); });
    // thumbnails_ is null until set_up_thumbnails runs, which is after build_menus, hence the
    // check.
    connect(settings, &SettingsMenu::thumbnails_set, this, [this](bool on) {
        if (thumbnails_)
            thumbnails_->set_on(on);
    });
    // status_ is made after this connection but is only read when the signal fires.
    connect(settings, &SettingsMenu::language_set, this,
            [this](const QString& message) { status_->tell(message); });
    bar->addMenu(settings);
    QMenu* help = bar->addMenu(tr("帮助"));
    help->addAction(tr("使用说明"), this, [this] { show_usage_dialog(this); });
    help->addAction(tr("关于作者"), this, [this] { show_about_dialog(this); });
    bar->addAction(tr("检查更新"), this, [this] { update_->check_for_updates(); });
}

// What starts and stops a batch: the header's buttons, window shortcuts and named actions.
void Main::build_actions() {
    // Each action is owned by the window and added to it with a window shortcut context, so its
    // keys work whenever the window is active. Header signals trigger the same actions, so a
    // button and its shortcut take one path to the slot.
    auto action = [this](const char* name, const QList<QKeySequence>& keys, void (Main::*slot)()) {
        auto* a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Ctrl+Enter means both the main Return key and the keypad's Enter: most laptops have
    // no keypad.
    QAction* start = action(
        "StartAction",
        {QKeySequence(QStringLiteral("Ctrl+Return")), QKeySequence(QStringLiteral("Ctrl+Enter"))},
        &Main::start_batch);
    QAction* selected = action("StartSelectedAction",
                               {QKeySequence(QStringLiteral("Ctrl+Shift+Return")),
                                QKeySequence(QStringLiteral("Ctrl+Shift+Enter"))},
                               &Main::start_selected);
    QAction* stop = action("StopAction", {QKeySequence(QStringLiteral("Esc"))}, &Main::stop_batch);
    // Pause has no keys and starts disabled; pause_action_ keeps the pointer.
    QAction* pause = action("PauseAction", {}, &Main::toggle_pause);
    pause_action_ = pause;
    pause->setEnabled(false);
    QAction* failed = action("RerenderFailedAction", {}, &Main::rerender_failed);
    connect(header_, &HeaderBar::start_requested, start, &QAction::trigger);
    connect(header_, &HeaderBar::start_selected_requested, selected, &QAction::trigger);
    connect(header_, &HeaderBar::pause_requested, pause, &QAction::trigger);
    connect(header_, &HeaderBar::rerender_failed_requested, failed, &QAction::trigger);
    connect(header_, &HeaderBar::stop_requested, stop, &QAction::trigger);
    // Log, add, remove, clear and mode changes go straight to slots, with no action in between.
    connect(header_, &HeaderBar::log_requested, this, &Main::open_log);
    connect(header_, &HeaderBar::add_requested, this, &Main::add_nk);
    connect(header_, &HeaderBar::remove_requested, this, &Main::rm_rows);
    connect(header_, &HeaderBar::clear_requested, this, &Main::clear_all_tasks);
    connect(header_, &HeaderBar::mode_changed, this, &Main::on_mode_changed);
}

void Main::connect_table() {
    // The task counts refresh on every insert, removal, reset and selection change.
    connect(task_model_, &QAbstractItemModel::rowsInserted, this, &Main::update_task_info);
    connect(task_model_, &QAbstractItemModel::rowsRemoved, this, &Main::update_task_info);
    connect(task_model_, &QAbstractItemModel::modelReset, this, &Main::update_task_info);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Main::update_task_info);
    connect(table_, &TaskTable::render_row_requested, this, &Main::render_single_task);
    connect(table_, &TaskTable::render_missing_requested, this, &Main::render_missing_frames);
    connect(table_, &TaskTable::render_selected_requested, this, &Main::start_selected);
    connect(table_, &TaskTable::remove_selected_requested, this, &Main::rm_rows);
    // Unlike clear_all_tasks, a clear from the table asks no confirmation; it only refuses while
    // rendering.
    connect(table_, &TaskTable::clear_requested, this, [this] {
        if (is_rendering()) {
            status_->tell(tr("正在渲染，未清空任务"));
            return;
        }
        tasks_->clear();
        log_msg(tr("已清空所有任务"));
    });
    connect(table_, &TaskTable::step_requested, this, &Main::step_selected);
    connect(table_, &TaskTable::move_requested, this, &Main::move_rows);
    connect(table_, &TaskTable::stop_task_requested, this, &Main::stop_task);
    connect(table_, &TaskTable::requeue_requested, this, &Main::requeue_rows);
    connect(table_, &TaskTable::rerender_failed_requested, this, &Main::rerender_failed);
    connect(table_, &TaskTable::open_output_requested, this, &Main::open_render_path);
    connect(table_, &TaskTable::preview_requested, this,
            [this](const QList<int>& rows) { batch_->make_previews(rows, launch_settings()); });
    connect(table_, &TaskTable::open_script_folder_requested, this, &Main::open_script_folder);
    connect(table_, &TaskTable::path_copied, this,
            [this](const QString& path) { log_msg(tr("已复制脚本路径：%1").arg(path)); });
    connect(table_, &TaskTable::undecodable_skipped, this, &Main::report_undecodable);
    connect(table_, &TaskTable::logs_requested, this, &Main::show_task_logs);
    // The viewer of a running task lists its next attempt as soon as it starts.
    connect(batch_, &BatchController::task_log, this, [this](int row, const QString& path) {
        // Compared by TaskId, not row, so the open viewer still matches its task after rows move.
        if (log_viewer_ && tasks_->id_at(row) == log_viewer_task_)
            log_viewer_->add_file(path);
    });
}

// One history window is reused: if it exists it reloads instead of being rebuilt, then it is shown
// and brought to the front. It deletes itself when closed.
void Main::open_history() {
    if (!history_window_) {
        history_window_ = new HistoryWindow(history_path(*s_), *tasks_, this);
        history_window_->setAttribute(Qt::WA_DeleteOnClose);
        connect(history_window_, &HistoryWindow::rows_added, this,
                [this](int count) { log_msg(tr("从历史记录加入 %n 个任务", nullptr, count)); });
    } else {
        history_window_->reload();
    }
    history_window_->show();
    history_window_->raise();
    history_window_->activateWindow();
}

// An invalid row does nothing, and a row with no logs from this run only gets a status message.
// One log viewer serves every task.
void Main::show_task_logs(int row) {
    if (!tasks_->contains(row))
        return;
    const QStringList files = batch_->task_logs(row);
    if (files.isEmpty()) {
        status_->showMessage(tr("任务%1 还没有日志：它在本次运行中尚未渲染").arg(row + 1), 5000);
        return;
    }
    if (!log_viewer_) {
        log_viewer_ = new LogViewer(this);
        log_viewer_->setAttribute(Qt::WA_DeleteOnClose);
    }
    // The TaskId is kept so task_log can add a new attempt's file to this viewer.
    log_viewer_task_ = tasks_->id_at(row);
    log_viewer_->setWindowTitle(
        tr("日志 · 任务%1 · %2")
            .arg(QString::number(row + 1), QFileInfo(tasks_->at(row).nk).fileName()));
    log_viewer_->set_files(files);
    log_viewer_->show();
    log_viewer_->raise();
    log_viewer_->activateWindow();
}

void Main::update_task_info() {
    // selectedRows counts only rows selected across all columns.
    header_->set_task_counts(tasks_->size(), int(table_->selectionModel()->selectedRows().size()));
}

// Each saved state is applied only if its key exists, so a first run keeps the sizes set in the
// constructor.
void Main::restore_window() {
    if (s_->contains(QLatin1String(keys::GEOMETRY)))
        restoreGeometry(s_->value(QLatin1String(keys::GEOMETRY)).toByteArray());
    if (s_->contains(QLatin1String(keys::WINDOW_STATE)))
        restoreState(s_->value(QLatin1String(keys::WINDOW_STATE)).toByteArray());
    if (s_->contains(QLatin1String(keys::SPLITTER_STATE)))
        splitter_->restoreState(s_->value(QLatin1String(keys::SPLITTER_STATE)).toByteArray());
    if (s_->contains(QLatin1String(keys::HEADER_STATE)))
        table_->horizontalHeader()->restoreState(
            s_->value(QLatin1String(keys::HEADER_STATE)).toByteArray());
}

// The message is stamped once with the current time. The same line goes to the pane and, with a
// newline, to the log file.
void Main::log_msg(const QString& message) {
    const QString line = message_line(message, QDateTime::currentDateTime());
    log_->append_auto(line);
    append_log(log_file_, line + u'\n', Encoding::Strict);
}

void Main::open_log() {
    if (!open_on_desktop(QUrl::fromLocalFile(log_file_)))
        status_->showMessage(tr("无法打开日志文件：没有可打开它的程序"), 8000);
}

// The flag makes closeEvent skip its questions: farm jobs are left on the cluster and a local
// batch is stopped. quit then ends the event loop.
void Main::quit_on_signal() {
    quitting_on_signal_ = true;
    close();
    QCoreApplication::quit();
}

// An invalid row does nothing, and an unresolved output path gets an information dialog.
// Exceptions thrown inside the try become an error dialog.
void Main::open_render_path(int row) {
    if (!tasks_->contains(row))
        return;
    try {
        const QString nk = normalize_path(tasks_->at(row).nk);
        const QString node = tasks_->at(row).node_name().trimmed();
        const QString out = get_write_file_path(nk, node);
        if (out.isEmpty()) {
            prompter().information(
                this, tr("无法找到输出路径"),
                tr("无法解析脚本 %1 的节点 '%2' 输出路径，请确认该节点是否存在并指定了 "
                   "file 属性。")
                    .arg(nk, node));
            return;
        }
        // The folder is everything before the last / or \, so D:/out/shot.####.exr gives D:/out. A
        // path with neither gives an empty folder, and nothing opens.
        const qsizetype cut = std::max(out.lastIndexOf(u'/'), out.lastIndexOf(u'\\'));
        const QString folder = cut >= 0 ? out.left(cut) : QString();
        // Only a real folder goes to the desktop: handed a file, it would open or run it.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return;
        open_on_desktop(QUrl::fromLocalFile(folder));
    } catch (const std::exception& e) {
        prompter().information(
            this, tr("错误"),
            tr("打开输出目录时发生异常：\n%1").arg(QString::fromLocal8Bit(e.what())));
    }
}

// Opens the folder holding the script only when the script path is an existing file; anything else
// returns quietly.
void Main::open_script_folder(int row) {
    if (!tasks_->contains(row))
        return;
    try {
        const QString nk = normalize_path(tasks_->at(row).nk);
        if (nk.isEmpty() || !QFileInfo(nk).isFile())
            return;
        open_on_desktop(QUrl::fromLocalFile(QFileInfo(nk).absolutePath()));
    } catch (const std::exception& e) {
        prompter().information(
            this, tr("错误"),
            tr("打开脚本所在文件夹时发生异常：\n%1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void Main::add_nk() {
    QStringList chosen =
        prompter().open_file_names(this, tr("选择 Nuke 脚本"), QString(), QStringLiteral("*.nk"));
    // removeIf drops the paths that undecodable_path accepts and returns how many it dropped.
    const qsizetype undecodable = chosen.removeIf(undecodable_path);
    task_model_->add_files(chosen);
    report_undecodable(int(undecodable));
}

void Main::add_dropped(const QStringList& normalized, const std::optional<FrameRange>& frames,
                       const QString& node) {
    // Scripts are gathered from the dropped paths for the current platform; undecodable ones are
    // only counted.
    const ScriptSearch found = collect_dropped_scripts(normalized, current_platform());
    // Each row arrives set up whole, in one append.
    tasks_->append(tasks_for_scripts(found.scripts, frames, node));
    report_undecodable(found.undecodable);
}

void Main::report_undecodable(int count) {
    // A count of zero or below reports nothing. Otherwise the log gets the count, and the status
    // bar points to it for 15 seconds.
    if (count <= 0)
        return;
    log_msg(undecodable_skipped_text(count));
    status_->showMessage(
        tr("已跳过 %n 个路径不是 UTF-8 编码的脚本或文件夹，详见日志", nullptr, count), 15000);
}

// Paths are normalized before they join the list. With no paths the window is still brought
// forward, and a minimized one is restored and made active first.
void Main::open_paths(const Handover& handover) {
    if (!handover.paths.isEmpty()) {
        QStringList normalized;
        for (const QString& p : handover.paths)
            normalized.append(normalize_path(p));
        // While a batch runs the new rows join it.
        add_dropped(normalized, handover.frames, handover.node);
    }
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// One row that cannot move stops the whole removal, and none of the selected rows is removed.
void Main::rm_rows() {
    const QList<int> rows = table_->selected_rows();
    // A waiting row leaves the batch with its row; a running one (which cannot move either) is
    // stopped first, by hand.
    for (int r : rows) {
        if (!task_model_->movable(r)) {
            const QString text = tr("正在渲染的任务需先停止，未移除");
            status_->tell(text);
            log_msg(text);
            return;
        }
    }
    tasks_->remove_rows(rows);
}

// An empty list also gives false, without a message.
bool Main::rows_can_move(const QList<int>& rows) {
    for (int r : rows) {
        if (!task_model_->movable(r)) {
            status_->tell(tr("正在渲染的任务不能移动"));
            return false;
        }
    }
    return !rows.isEmpty();
}

void Main::step_selected(int step) {
    const QList<int> rows = table_->selected_rows();
    if (rows_can_move(rows))
        task_model_->step_rows(rows, step);
}

void Main::move_rows(const QList<int>& rows, int to) {
    if (rows_can_move(rows))
        tasks_->move_rows(rows, to);
}

void Main::clear_all_tasks() {
    // An empty list returns without a question, and nothing is cleared while rendering. The dialog
    // defaults to No.
    const int n = tasks_->size();
    if (n == 0)
        return;
    if (is_rendering()) {
        status_->tell(tr("正在渲染，未清空任务"));
        return;
    }
    const auto answer = prompter().question(
        this, tr("清空任务"), tr("确认清空当前 %n 个任务？\n此操作不可撤销。", nullptr, n),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    tasks_->clear();
    log_msg(tr("已清空所有任务"));
}

void Main::save_tasks() {
    // An empty autosave path turns saving off.
    const QString path = autosave_path(*s_, get_default_data_dir());
    if (path.isEmpty())
        return;
    // A failed save leaves the previous file in place; the next run of the timer tries again.
    const WriteResult saved = write_task_file(path, tasks_->records());
    if (saved)
        log_msg(tr("任务列表已自动保存"));
    else
        log_msg(tr("任务列表自动保存失败：%1").arg(saved.error));
}

void Main::load_tasks() {
    const QString path = autosave_path(*s_, get_default_data_dir());
    QList<Task> usable;
    // Records with an empty script path, or whose script is no longer a file, are dropped; the
    // rest are appended in one call.
    for (const TaskRecord& r : read_task_file(path)) {
        if (!r.nk.isEmpty() && QFileInfo(r.nk).isFile())
            usable.append(task_for_record(r));
    }
    tasks_->append(usable);
    // The restored rows show how they last ended, read from the history off this thread.
    QList<TaskId> ids;
    // The ids cover every row now in the list. PastRuns is handed to the model before look_up
    // starts.
    for (int r = 0; r < tasks_->size(); ++r)
        ids.append(tasks_->id_at(r));
    auto* past = new PastRuns(*tasks_, history_path(*s_), this);
    past->setObjectName(QStringLiteral("PastRuns"));
    task_model_->set_past_runs(past);
    past->look_up(ids);
}

// Farm jobs are handled first: Cancel keeps the window open, Yes stops the batch and waits, and No
// leaves the jobs running. Then a local batch is confirmed and stopped. Window, splitter and
// header state are stored and synced, and the task list saved, before the close is accepted.
void Main::closeEvent(QCloseEvent* event) {
    if (batch_->farm_jobs_open()) {
        const auto answer =
            quitting_on_signal_
                ? QMessageBox::No // a shutdown does not wait on a question
                : prompter().question(this, tr("农场作业"),
                                      tr("农场作业仍在 Slurm 集群上运行。\n是：取消这些作业并退出；"
                                         "否：让作业留在集群上继续运行并退出。"),
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                      QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            event->ignore();
            return;
        }
        if (!batch_->farm_jobs_open()) {
            // The batch ended while the question was open: nothing to cancel or leave.
        } else if (answer == QMessageBox::Yes) {
            stop_batch();
            // scancel and the wait for squeue run in this thread's event loop: let them end.
            QEventLoop wait;
            // The 25-second timer bounds the wait, so closing goes on even if idle never arrives.
            // The loop is entered only while the batch still runs, and it quits on idle or
            // timeout.
            QTimer bound;
            connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
            connect(batch_, &BatchController::idle, &wait, &QEventLoop::quit);
            bound.start(25000);
            if (batch_->running())
                wait.exec();
        } else {
            log_msg(
                quitting_on_signal_
                    ? tr("收到退出信号，农场作业留在集群上继续运行，作业记录在 %1")
                          .arg(batch_->farm_folder())
                    : tr("农场作业留在集群上继续运行，作业记录在 %1").arg(batch_->farm_folder()));
        }
        // Reached for every answer except Cancel.
        is_rendering_ = false;
    }
    // Only a batch with no farm jobs open reaches this question; a shutdown signal answers Yes,
    // which stops it.
    if (is_rendering() && !batch_->farm_jobs_open()) {
        const auto answer =
            quitting_on_signal_
                ? QMessageBox::Yes
                : prompter().question(this, tr("正在渲染"),
                                      tr("当前正在渲染任务。是否停止渲染并退出？"),
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        stop_batch();
    }
    s_->setValue(QLatin1String(keys::GEOMETRY), saveGeometry());
    s_->setValue(QLatin1String(keys::WINDOW_STATE), saveState());
    s_->setValue(QLatin1String(keys::SPLITTER_STATE), splitter_->saveState());
    s_->setValue(QLatin1String(keys::HEADER_STATE), table_->horizontalHeader()->saveState());
    s_->sync();
    save_tasks();
    event->accept();
}

} // namespace morvane
