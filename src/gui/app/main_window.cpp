#include "gui/app/main_window.h"

#include "core/app_info.h"
#include "core/batch/batch_engine.h"
#include "core/batch/batch_run.h"
#include "core/farm/slurm_engine.h"
#include "core/platform/dpi_awareness.h"
#include "core/platform/paths.h"
#include "core/platform/system_metrics.h"
#include "core/render/render_log.h"
#include "core/render/script_scanner.h"
#include "core/settings/settings_store.h"
#include "core/tasks/task_autosave.h"
#include "core/tasks/task_list.h"
#include "core/tasks/task_paths.h"
#include "gui/app/log_text.h"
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

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace morvane {

class Main::Private {
public:
    CpuLoadMeter cpu;
};

Main::Main(QWidget* parent) : QMainWindow(parent), d(std::make_unique<Private>()) {
    // Icon, title and size.
    const QIcon app_icon = icon(QStringLiteral("icon.ico"));
    QApplication::setWindowIcon(app_icon);
    setWindowIcon(app_icon);
    setWindowTitle(QStringLiteral("Morvane v%1").arg(QLatin1String(APP_VERSION)));
    resize(1020, 760);

    // DPI awareness (Windows only).
    request_dpi_awareness();

    // The names come before the data directory is first used.
    QCoreApplication::setOrganizationName(QLatin1String(ORG));
    QCoreApplication::setApplicationName(QLatin1String(APP));
    s_ = open_settings();

    // Tray icon, from the window icon set above.
    tray_ = init_tray(this);

    // The batch as data, its engine, and the day's render log.
    nuke_flags_ = {QStringLiteral("--cont")};
    tasks_ = new TaskList(this);
    tasks_->setObjectName(QStringLiteral("TaskList"));
    run_ = new BatchRun(*tasks_, this);
    run_->setObjectName(QStringLiteral("BatchRun"));
    engine_ = new BatchEngine(stop_event_, processes_, this);
    engine_->setObjectName(QStringLiteral("BatchEngine"));
    farm_engine_ = new SlurmEngine(this);
    farm_engine_->setObjectName(QStringLiteral("SlurmEngine"));
    active_engine_ = engine_;
    const QDateTime now = QDateTime::currentDateTime();
    log_file_ = render_log_path(get_default_data_dir(), now);
    write_window_header(log_file_, now);

    // The light theme, before any widget is made.
    apply_light_theme(this);

    // Menus.
    update_ = new UpdateController(this);
    build_menus();

    // Table, log pane and splitter.
    task_model_ = new TaskTableModel(*tasks_, this);
    table_ = new TaskTable(task_model_, this);
    connect(task_model_, &QAbstractItemModel::rowsInserted, this, &Main::update_task_info);
    connect(task_model_, &QAbstractItemModel::rowsRemoved, this, &Main::update_task_info);
    connect(task_model_, &QAbstractItemModel::modelReset, this, &Main::update_task_info);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Main::update_task_info);
    log_ = new LogText(this);
    log_->setObjectName(QStringLiteral("LogText"));
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("MainSplitter"));
    splitter_->addWidget(table_);
    splitter_->addWidget(log_);
    splitter_->setCollapsible(1, true);
    splitter_->setStretchFactor(0, 6);
    splitter_->setStretchFactor(1, 2);
    splitter_->setSizes({520, 160});

    // Header, then the central widget.
    QFrame* header = build_header();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(header);
    layout->addWidget(splitter_);
    setCentralWidget(central);

    // Status bar and its meters.
    build_status_bar();
    sys_timer_ = new QTimer(this);
    sys_timer_->setInterval(1000);
    connect(sys_timer_, &QTimer::timeout, this, &Main::update_sys);
    sys_timer_->start();

    // The engine's reports, queued from worker and dispatcher threads.
    for (RenderEngine* engine : std::initializer_list<RenderEngine*>{engine_, farm_engine_}) {
        connect(engine, &RenderEngine::task_started, this, &Main::on_task_started);
        connect(engine, &RenderEngine::task_stage, this, &Main::on_task_stage);
        connect(engine, &RenderEngine::frames_rendered, this, &Main::on_frames);
        connect(engine, &RenderEngine::task_note, this, &Main::on_task_note);
        connect(engine, &RenderEngine::task_finished, this, &Main::on_task_finished);
        connect(engine, &RenderEngine::submit_failed, this,
                [this] { set_rendering_ui_locked(false); });
    }
    connect(run_, &BatchRun::progress_changed, this, &Main::on_progress);
    connect(run_, &BatchRun::completed, this,
            [this] { QTimer::singleShot(200, this, &Main::batch_finished); });

    // What starts and stops a batch: buttons, window shortcuts, row buttons and the menu.
    connect(act_start_, &QPushButton::clicked, this, &Main::start_batch);
    connect(act_start_selected_, &QPushButton::clicked, this, &Main::start_selected);
    connect(act_stop_, &QPushButton::clicked, this, &Main::stop_batch);
    // Ctrl+Enter means both the main Return key and the keypad's Enter: most laptops have
    // no keypad.
    for (const char* key : {"Ctrl+Return", "Ctrl+Enter"})
        connect(new QShortcut(QKeySequence(QLatin1String(key)), this), &QShortcut::activated, this,
                &Main::start_batch);
    for (const char* key : {"Ctrl+Shift+Return", "Ctrl+Shift+Enter"})
        connect(new QShortcut(QKeySequence(QLatin1String(key)), this), &QShortcut::activated, this,
                &Main::start_selected);
    connect(new QShortcut(QKeySequence(QStringLiteral("Esc")), this), &QShortcut::activated, this,
            &Main::stop_batch);
    connect(table_, &TaskTable::render_row_requested, this, &Main::render_single_task);
    connect(table_, &TaskTable::render_missing_requested, this, &Main::render_missing_frames);
    connect(table_, &TaskTable::render_selected_requested, this, &Main::start_selected);
    connect(table_, &TaskTable::remove_selected_requested, this, &Main::rm_rows);
    connect(table_, &TaskTable::clear_requested, this, [this] {
        tasks_->clear();
        log_msg(QStringLiteral("已清空所有任务"));
    });
    connect(table_, &TaskTable::open_output_requested, this, &Main::open_render_path);
    connect(table_, &TaskTable::open_script_folder_requested, this, &Main::open_script_folder);
    connect(table_, &TaskTable::path_copied, this, [this](const QString& path) {
        log_msg(QStringLiteral("已复制脚本路径：%1").arg(path));
    });
    connect(table_, &TaskTable::undecodable_skipped, this, &Main::report_undecodable);

    // One silent version check once the window is up.
    QTimer::singleShot(1500, this, [this] { update_->check_for_updates(true); });

    // Autosave every five minutes.
    autosave_timer_ = new QTimer(this);
    autosave_timer_->setInterval(300000);
    connect(autosave_timer_, &QTimer::timeout, this, &Main::save_tasks);
    autosave_timer_->start();

    // Window geometry and state from the last close.
    restore_window();

    // The saved task list.
    load_tasks();
    QTimer::singleShot(0, this, &Main::offer_farm_reattach);
}

Main::~Main() {
    // Stop and join the batch threads while the flag and process list they use still exist.
    delete engine_;
    engine_ = nullptr;
}

void Main::build_menus() {
    QMenuBar* bar = menuBar();
    bar->clear();
    QMenu* file = bar->addMenu(QStringLiteral("文件"));
    file->addAction(QStringLiteral("添加任务…"), QKeySequence(QStringLiteral("Ctrl+O")), this,
                    &Main::add_nk);
    file->addAction(QStringLiteral("打开日志"), QKeySequence(QStringLiteral("Ctrl+L")), this,
                    &Main::open_log);
    file->addSeparator();
    file->addAction(QStringLiteral("退出"), QKeySequence(QStringLiteral("Ctrl+Q")), this,
                    &QWidget::close);
    QMenu* tools = bar->addMenu(QStringLiteral("工具"));
    tools->addAction(QStringLiteral("格式转换…"), this, [this] { open_converter(this); });
    tools->addAction(QStringLiteral("批量重命名…"), this, [this] { open_renamer(this); });
    QMenu* settings = bar->addMenu(QStringLiteral("设置"));
    settings->addAction(QStringLiteral("并行线程数…"), this, &Main::set_threads);
    settings->addAction(QStringLiteral("分块帧数…"), this, &Main::set_chunk_size);
    settings->addSeparator();
    settings->addAction(QStringLiteral("失败重试次数…"), this, &Main::set_retries);
    settings->addAction(QStringLiteral("卡住超时（秒）…"), this, &Main::set_stall_timeout);
    QAction* errors_fail = settings->addAction(QStringLiteral("输出报错视为失败"));
    errors_fail->setObjectName(QStringLiteral("ErrorsFailAction"));
    errors_fail->setCheckable(true);
    errors_fail->setChecked(read_verdict_rules(*s_).errors_fail);
    connect(errors_fail, &QAction::toggled, this, &Main::set_errors_fail);
    settings->addSeparator();
    settings->addAction(QStringLiteral("农场设置…"), this, &Main::edit_farm_settings);
    QMenu* help = bar->addMenu(QStringLiteral("帮助"));
    help->addAction(QStringLiteral("使用说明"), this, [this] { show_usage_dialog(this); });
    help->addAction(QStringLiteral("关于作者"), this, [this] { show_about_dialog(this); });
    bar->addAction(QStringLiteral("检查更新"), this, [this] { update_->check_for_updates(); });
}

void Main::build_status_bar() {
    ad_label_ = new QLabel(QStringLiteral("微信公众号：Ostrevan · 淘宝店铺：Ostrevan"), this);
    ad_label_->setObjectName(QStringLiteral("AdLabel"));
    ad_label_->setStyleSheet(QStringLiteral("color:#555555;"));
    ad_text_orig_ = ad_label_->text();
    author_label_ = new QLabel(QStringLiteral("Author：Pellandry"), this);
    author_label_->setObjectName(QStringLiteral("AuthorLabel"));
    author_label_->setStyleSheet(QStringLiteral("color:#777777; margin-left:12px;"));

    auto make_bar = [this](const char* name, const QString& format, int width) {
        auto* bar = new QProgressBar(this);
        bar->setObjectName(QLatin1String(name));
        bar->setRange(0, 100);
        if (!format.isEmpty())
            bar->setFormat(format);
        bar->setFixedWidth(width);
        // Nothing shows until the first value arrives.
        bar->setValue(-1);
        bar->setTextVisible(true);
        style_progress(bar, QStringLiteral("#0078d4"));
        return bar;
    };
    cpu_bar_ = make_bar("CpuBar", QStringLiteral("CPU %p%"), 120);
    mem_bar_ = make_bar("MemBar", QStringLiteral("MEM %p%"), 120);
    progress_ = make_bar("BatchProgress", QString(), 260);

    QStatusBar* sb = statusBar();
    sb->addWidget(ad_label_);
    sb->addWidget(author_label_);
    sb->addPermanentWidget(cpu_bar_);
    sb->addPermanentWidget(mem_bar_);
    sb->addPermanentWidget(progress_);
}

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

void Main::style_progress(QProgressBar* bar, const QString& color) {
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #c0c0c0; border-radius: "
                                      "4px; text-align: center; }"
                                      "QProgressBar::chunk { background: %1; }")
                           .arg(color));
}

void Main::update_sys() {
    cpu_bar_->setValue(int(d->cpu.read()));
    if (const auto mem = memory_percent())
        mem_bar_->setValue(int(*mem));
}

void Main::log_msg(const QString& message) {
    const QString line = message_line(message, QDateTime::currentDateTime());
    log_->append_auto(line);
    append_log(log_file_, line + u'\n', Encoding::Strict);
}

void Main::open_log() {
    open_on_desktop(QUrl::fromLocalFile(log_file_)); // nothing is reported on failure
}

void Main::quit_on_signal() {
    quitting_on_signal_ = true;
    close();
    QCoreApplication::quit();
}

void Main::closeEvent(QCloseEvent* event) {
    if (farm_engine_->jobs_open() && active_engine_ == farm_engine_) {
        const auto answer =
            quitting_on_signal_
                ? QMessageBox::No // a shutdown does not wait on a question
                : prompter().question(
                      this, QStringLiteral("农场作业"),
                      QStringLiteral("农场作业仍在 Slurm 集群上运行。\n是：取消这些作业并退出；"
                                     "否：让作业留在集群上继续运行并退出。"),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                      QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            event->ignore();
            return;
        }
        if (!farm_engine_->jobs_open()) {
            // The batch ended while the question was open: nothing to cancel or leave.
        } else if (answer == QMessageBox::Yes) {
            stop_batch();
            // scancel and the wait for squeue run in this thread's event loop: let them end.
            QEventLoop wait;
            QTimer bound;
            connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
            connect(farm_engine_, &RenderEngine::idle, &wait, &QEventLoop::quit);
            bound.start(25000);
            if (farm_engine_->busy())
                wait.exec();
        } else {
            log_msg((quitting_on_signal_ ? QStringLiteral("收到退出信号，") : QString()) +
                    QStringLiteral("农场作业留在集群上继续运行，作业记录在 %1")
                        .arg(farm_engine_->batch_dir()));
        }
        is_rendering_ = false;
    }
    if (is_rendering() && !farm_engine_->busy()) {
        const auto answer =
            quitting_on_signal_
                ? QMessageBox::Yes
                : prompter().question(this, QStringLiteral("正在渲染"),
                                      QStringLiteral("当前正在渲染任务。是否停止渲染并退出？"),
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

void Main::open_render_path(int row) {
    if (!tasks_->contains(row))
        return;
    try {
        const QString nk = normalize_path(tasks_->at(row).nk);
        const QString node = tasks_->at(row).node_name().trimmed();
        const QString out = get_write_file_path(nk, node);
        if (out.isEmpty()) {
            prompter().information(
                this, QStringLiteral("无法找到输出路径"),
                QStringLiteral("无法解析脚本 %1 的节点 '%2' 输出路径，请确认该节点是否存在并指定了 "
                               "file 属性。")
                    .arg(nk, node));
            return;
        }
        const qsizetype cut = std::max(out.lastIndexOf(u'/'), out.lastIndexOf(u'\\'));
        const QString folder = cut >= 0 ? out.left(cut) : QString();
        // Only a real folder goes to the desktop: handed a file, it would open or run it.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return;
        open_on_desktop(QUrl::fromLocalFile(folder));
    } catch (const std::exception& e) {
        prompter().information(
            this, QStringLiteral("错误"),
            QStringLiteral("打开输出目录时发生异常：\n%1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void Main::open_script_folder(int row) {
    if (!tasks_->contains(row))
        return;
    try {
        const QString nk = normalize_path(tasks_->at(row).nk);
        if (nk.isEmpty() || !QFileInfo(nk).isFile())
            return;
        open_on_desktop(QUrl::fromLocalFile(QFileInfo(nk).absolutePath()));
    } catch (const std::exception& e) {
        prompter().information(this, QStringLiteral("错误"),
                               QStringLiteral("打开脚本所在文件夹时发生异常：\n%1")
                                   .arg(QString::fromLocal8Bit(e.what())));
    }
}

void Main::add_nk() {
    QStringList chosen = prompter().open_file_names(this, QStringLiteral("选择 Nuke 脚本"),
                                                    QString(), QStringLiteral("*.nk"));
    const qsizetype undecodable = chosen.removeIf(undecodable_path);
    task_model_->add_files(chosen);
    report_undecodable(int(undecodable));
}

void Main::add_dropped(const QStringList& normalized) {
    const ScriptSearch found = collect_dropped_scripts(normalized, current_platform());
    task_model_->add_files(found.scripts);
    report_undecodable(found.undecodable);
}

void Main::report_undecodable(int count) {
    if (count <= 0)
        return;
    log_msg(undecodable_skipped_text(count));
    statusBar()->showMessage(
        QStringLiteral("已跳过 %1 个路径不是 UTF-8 编码的脚本或文件夹，详见日志").arg(count),
        15000);
}

void Main::open_paths(const QStringList& paths) {
    if (!paths.isEmpty()) {
        QStringList normalized;
        for (const QString& p : paths)
            normalized.append(normalize_path(p));
        // While a batch runs the table takes no drop, and no rows from here either.
        if (is_rendering())
            log_msg(QStringLiteral("正在渲染，未添加传入的 %1 个路径").arg(normalized.size()));
        else
            add_dropped(normalized);
    }
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void Main::rm_rows() {
    tasks_->remove_rows(table_->selected_rows());
}

void Main::clear_all_tasks() {
    const int n = tasks_->size();
    if (n == 0)
        return;
    const auto answer =
        prompter().question(this, QStringLiteral("清空任务"),
                            QStringLiteral("确认清空当前 %1 个任务？\n此操作不可撤销。").arg(n),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    tasks_->clear();
    log_msg(QStringLiteral("已清空所有任务"));
}

void Main::update_task_info() {
    if (!task_info_label_)
        return;
    const int total = tasks_->size();
    const int selected = int(table_->selectionModel()->selectedRows().size());
    task_info_label_->setText(QStringLiteral("任务：%1  ·  选中：%2").arg(total).arg(selected));
}

void Main::save_tasks() {
    const QString path = autosave_path(*s_, get_default_data_dir());
    if (path.isEmpty())
        return;
    // A failed save leaves the previous file in place; the next run of the timer tries again.
    const WriteResult saved = write_task_file(path, tasks_->records());
    if (saved)
        log_msg(QStringLiteral("任务列表已自动保存"));
    else
        log_msg(QStringLiteral("任务列表自动保存失败：%1").arg(saved.error));
}

void Main::load_tasks() {
    const QString path = autosave_path(*s_, get_default_data_dir());
    QList<Task> usable;
    for (const TaskRecord& r : read_task_file(path)) {
        if (!r.nk.isEmpty() && QFileInfo(r.nk).isFile())
            usable.append(task_for_record(r));
    }
    tasks_->append(usable);
}

} // namespace morvane
