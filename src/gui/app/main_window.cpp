#include "gui/app/main_window.h"

#include "core/app_info.h"
#include "core/batch/batch_engine.h"
#include "core/platform/paths.h"
#include "core/platform/system_metrics.h"
#include "core/render/render_log.h"
#include "core/render/script_scanner.h"
#include "core/settings/settings_store.h"
#include "core/tasks/task_autosave.h"
#include "core/tasks/task_paths.h"
#include "gui/app/log_text.h"
#include "gui/tasks/arrow_combo_box.h"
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
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace morvane {

class Main::Private {
public:
    CpuLoadMeter cpu;
};

namespace {

// Asks Windows for system-level DPI awareness; ignored where it is not available.
void request_dpi_awareness() {
#if defined(_WIN32)
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        using SetAwareness = HRESULT(WINAPI*)(int);
        if (auto fn =
                reinterpret_cast<SetAwareness>(GetProcAddress(shcore, "SetProcessDpiAwareness")))
            fn(1);
        FreeLibrary(shcore);
    }
#endif
}

} // namespace

Main::Main(QWidget* parent) : QMainWindow(parent), d(std::make_unique<Private>()) {
    // 1-2. Icon, title and size.
    const QIcon app_icon = icon(QStringLiteral("icon.ico"));
    QApplication::setWindowIcon(app_icon);
    setWindowIcon(app_icon);
    setWindowTitle(QStringLiteral("Morvane v%1").arg(QLatin1String(APP_VERSION)));
    resize(1020, 760);

    // 3. DPI awareness (Windows only).
    request_dpi_awareness();

    // 4-5. The names come before the data directory is first used.
    QCoreApplication::setOrganizationName(QLatin1String(ORG));
    QCoreApplication::setApplicationName(QLatin1String(APP));
    s = open_settings();

    // 6. Tray icon, from the window icon set above.
    tray = init_tray(this);

    // 7. Batch primitives and the day's render log.
    nuke_flags = {QStringLiteral("--cont")};
    engine = new BatchEngine(stop_event, processes, this);
    const QDateTime now = QDateTime::currentDateTime();
    log_file = render_log_path(get_default_data_dir(), now);
    write_window_header(log_file, now);

    // 8. The light theme, before any widget is made.
    apply_light_theme(this);

    // 9. Menus.
    update = new UpdateController(this);
    build_menus();

    // 10-12. Table, log pane and splitter.
    table = new TaskTable(this);
    table->main = this;
    connect(table->model(), &QAbstractItemModel::rowsInserted, this, &Main::update_task_info);
    connect(table->model(), &QAbstractItemModel::rowsRemoved, this, &Main::update_task_info);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Main::update_task_info);
    log = new LogText(this);
    splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(table);
    splitter->addWidget(log);
    splitter->setCollapsible(1, true);
    splitter->setStretchFactor(0, 6);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({520, 160});

    // 13-14. Header, then the central widget.
    QFrame* header = build_header();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(header);
    layout->addWidget(splitter);
    setCentralWidget(central);

    // 15-16. Status bar and its meters.
    build_status_bar();
    sys_timer = new QTimer(this);
    sys_timer->setInterval(1000);
    connect(sys_timer, &QTimer::timeout, this, &Main::update_sys);
    sys_timer->start();

    // 17. The batch reports, queued from worker and dispatcher threads.
    connect(engine, &BatchEngine::task_started, this, &Main::task_started);
    connect(engine, &BatchEngine::task_stage, this, &Main::task_stage);
    connect(engine, &BatchEngine::frame_rendered, this, &Main::frame_rendered);
    connect(engine, &BatchEngine::task_finished, this, &Main::task_finished);
    connect(engine, &BatchEngine::submit_failed, this, [this] { _set_rendering_ui_locked(false); });
    connect(this, &Main::task_started, this, &Main::on_task_started);
    connect(this, &Main::task_finished, this, &Main::on_task_finished);
    connect(this, &Main::frame_rendered, this, &Main::on_frame);
    connect(this, &Main::task_stage, this, &Main::on_task_stage);

    // What starts and stops a batch: buttons, window shortcuts, row buttons and the menu.
    connect(act_start, &QPushButton::clicked, this, &Main::start_batch);
    connect(act_start_selected, &QPushButton::clicked, this, &Main::start_selected);
    connect(act_stop, &QPushButton::clicked, this, &Main::stop_batch);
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
    connect(table, &TaskTable::render_row_requested, this, &Main::render_single_task);
    connect(table, &TaskTable::render_selected_requested, this, &Main::start_selected);

    // 19. One silent version check once the window is up.
    QTimer::singleShot(1500, this, [this] { update->check_for_updates(true); });

    // 20. Autosave every five minutes.
    autosave_timer = new QTimer(this);
    autosave_timer->setInterval(300000);
    connect(autosave_timer, &QTimer::timeout, this, &Main::save_tasks);
    autosave_timer->start();

    // 21. Window geometry and state from the last close.
    restore_window();

    // 22-23. The saved task list, then every row's button.
    load_tasks();
}

Main::~Main() {
    // Stop and join the batch threads while the flag and process list they use still exist.
    delete engine;
    engine = nullptr;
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
    tools->addAction(QStringLiteral("格式转换…"), this, &Main::open_converter);
    tools->addAction(QStringLiteral("批量重命名…"), this, &Main::open_renamer);
    QMenu* settings = bar->addMenu(QStringLiteral("设置"));
    settings->addAction(QStringLiteral("并行线程数…"), this, &Main::set_threads);
    QMenu* help = bar->addMenu(QStringLiteral("帮助"));
    help->addAction(QStringLiteral("使用说明"), this, [this] { show_usage_dialog(this); });
    help->addAction(QStringLiteral("关于作者"), this, [this] { show_about_dialog(this); });
    bar->addAction(QStringLiteral("检查更新"), this, [this] { update->check_for_updates(); });
}

void Main::open_converter() {
    morvane::open_converter(this);
}

void Main::open_renamer() {
    morvane::open_renamer(this);
}

void Main::build_status_bar() {
    ad_label = new QLabel(QStringLiteral("微信公众号：Ostrevan · 淘宝店铺：Ostrevan"), this);
    ad_label->setStyleSheet(QStringLiteral("color:#555555;"));
    ad_text_orig = ad_label->text();
    author_label = new QLabel(QStringLiteral("Author：Pellandry"), this);
    author_label->setStyleSheet(QStringLiteral("color:#777777; margin-left:12px;"));

    auto make_bar = [this](const QString& format, int width) {
        auto* bar = new QProgressBar(this);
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
    cpu_bar = make_bar(QStringLiteral("CPU %p%"), 120);
    mem_bar = make_bar(QStringLiteral("MEM %p%"), 120);
    progress = make_bar(QString(), 260);

    QStatusBar* sb = statusBar();
    sb->addWidget(ad_label);
    sb->addWidget(author_label);
    sb->addPermanentWidget(cpu_bar);
    sb->addPermanentWidget(mem_bar);
    sb->addPermanentWidget(progress);
}

void Main::restore_window() {
    if (s->contains(QLatin1String(keys::GEOMETRY)))
        restoreGeometry(s->value(QLatin1String(keys::GEOMETRY)).toByteArray());
    if (s->contains(QLatin1String(keys::WINDOW_STATE)))
        restoreState(s->value(QLatin1String(keys::WINDOW_STATE)).toByteArray());
    if (s->contains(QLatin1String(keys::SPLITTER_STATE)))
        splitter->restoreState(s->value(QLatin1String(keys::SPLITTER_STATE)).toByteArray());
    if (s->contains(QLatin1String(keys::HEADER_STATE)))
        table->horizontalHeader()->restoreState(
            s->value(QLatin1String(keys::HEADER_STATE)).toByteArray());
}

void Main::style_progress(QProgressBar* bar, const QString& color) {
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #c0c0c0; border-radius: "
                                      "4px; text-align: center; }"
                                      "QProgressBar::chunk { background: %1; }")
                           .arg(color));
}

void Main::update_sys() {
    cpu_bar->setValue(int(d->cpu.read()));
    if (const auto mem = memory_percent())
        mem_bar->setValue(int(*mem));
}

void Main::log_msg(const QString& message) {
    const QString line = message_line(message, QDateTime::currentDateTime());
    log->append_auto(line);
    append_log(log_file, line + u'\n', Encoding::Strict);
}

void Main::open_log() {
    open_on_desktop(QUrl::fromLocalFile(log_file)); // nothing is reported on failure
}

void Main::closeEvent(QCloseEvent* event) {
    if (_is_rendering_now()) {
        const auto answer =
            prompter().question(this, QStringLiteral("正在渲染"),
                                QStringLiteral("当前正在渲染任务。是否停止渲染并退出？"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        stop_batch();
    }
    s->setValue(QLatin1String(keys::GEOMETRY), saveGeometry());
    s->setValue(QLatin1String(keys::WINDOW_STATE), saveState());
    s->setValue(QLatin1String(keys::SPLITTER_STATE), splitter->saveState());
    s->setValue(QLatin1String(keys::HEADER_STATE), table->horizontalHeader()->saveState());
    s->sync();
    save_tasks();
    event->accept();
}

void Main::setup_row_actions(int row) {
    auto* btn = new QToolButton();
    btn->setText(QStringLiteral("渲染此行"));
    btn->setToolTip(QStringLiteral("仅渲染此行任务"));
    btn->setFocusPolicy(Qt::NoFocus);
    btn->setAutoRaise(true);
    table->setCellWidget(row, col::ACTION, btn);
    connect(btn, &QToolButton::clicked, this, [this, btn, row] {
        // Rows above may have gone since the button was made: ask the table where it stands.
        const QModelIndex at = table->indexAt(btn->mapTo(table->viewport(), QPoint(1, 1)));
        Q_EMIT table->render_row_requested(at.isValid() ? at.row() : row);
    });
}

void Main::open_render_path(int row) {
    if (!table->item(row, col::SCRIPT))
        return;
    try {
        const QString nk = normalize_path(table->script_path(row));
        ArrowComboBox* combo = table->node_combo(row);
        const QString node = combo ? combo->currentText().trimmed() : QString();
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
    if (!table->item(row, col::SCRIPT))
        return;
    try {
        const QString nk = normalize_path(table->script_path(row));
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
    table->add_files(prompter().open_file_names(this, QStringLiteral("选择 Nuke 脚本"), QString(),
                                                QStringLiteral("*.nk")));
}

void Main::open_paths(const QStringList& paths) {
    if (!paths.isEmpty()) {
        QStringList normalized;
        for (const QString& p : paths)
            normalized.append(normalize_path(p));
        // While a batch runs the table takes no drop, and no rows from here either.
        if (_is_rendering_now())
            log_msg(QStringLiteral("正在渲染，未添加传入的 %1 个路径").arg(normalized.size()));
        else
            table->add_files(collect_dropped_scripts(normalized, current_platform()));
    }
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void Main::rm_rows() {
    QList<int> rows;
    for (const QModelIndex& i : table->selectionModel()->selectedIndexes()) {
        if (!rows.contains(i.row()))
            rows.append(i.row());
    }
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows)
        table->removeRow(r);
}

void Main::clear_all_tasks() {
    const int n = table->rowCount();
    if (n == 0)
        return;
    const auto answer =
        prompter().question(this, QStringLiteral("清空任务"),
                            QStringLiteral("确认清空当前 %1 个任务？\n此操作不可撤销。").arg(n),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    table->setRowCount(0);
    log_msg(QStringLiteral("已清空所有任务"));
    update_task_info();
}

void Main::update_task_info() {
    if (!task_info_label)
        return;
    const int total = table->rowCount();
    const int selected = int(table->selectionModel()->selectedRows().size());
    task_info_label->setText(QStringLiteral("任务：%1  ·  选中：%2").arg(total).arg(selected));
}

void Main::save_tasks() {
    const QString path = autosave_path(*s, get_default_data_dir());
    if (path.isEmpty())
        return;
    // A failed save leaves the previous file in place; the next run of the timer tries again.
    const WriteResult saved = write_task_file(path, table->records());
    if (saved)
        log_msg(QStringLiteral("任务列表已自动保存"));
    else
        log_msg(QStringLiteral("任务列表自动保存失败：%1").arg(saved.error));
}

void Main::load_tasks() {
    const QString path = autosave_path(*s, get_default_data_dir());
    QList<TaskRecord> usable;
    for (const TaskRecord& r : read_task_file(path)) {
        if (!r.nk.isEmpty() && QFileInfo(r.nk).isFile())
            usable.append(r);
    }
    table->add_restored_rows(usable);
    for (int row = 0; row < table->rowCount(); ++row)
        setup_row_actions(row);
}

} // namespace morvane
