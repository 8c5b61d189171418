#include "gui/app/main_window.h"

#include "core/app_info.h"
#include "core/platform/paths.h"
#include "core/platform/system_metrics.h"
#include "core/render/render_log.h"
#include "core/settings/settings_store.h"
#include "gui/app/log_text.h"
#include "gui/ui/desktop.h"
#include "gui/ui/resources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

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

    // 7. Batch primitives and the day's render log.
    nuke_flags = {QStringLiteral("--cont")};
    const QDateTime now = QDateTime::currentDateTime();
    log_file = render_log_path(get_default_data_dir(), now);
    write_window_header(log_file, now);

    // 9. Menus.
    build_menus();

    // 10-12. Table, log pane and splitter.
    table = new QWidget(this);
    log = new LogText(this);
    splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(table);
    splitter->addWidget(log);
    splitter->setCollapsible(1, true);
    splitter->setStretchFactor(0, 6);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({520, 160});

    // 14. Central widget.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(splitter);
    setCentralWidget(central);

    // 15-16. Status bar and its meters.
    build_status_bar();
    sys_timer = new QTimer(this);
    sys_timer->setInterval(1000);
    connect(sys_timer, &QTimer::timeout, this, &Main::update_sys);
    sys_timer->start();

    // 21. Window geometry and state from the last close.
    restore_window();
}

Main::~Main() = default;

void Main::build_menus() {
    QMenuBar* bar = menuBar();
    bar->clear();
    QMenu* file = bar->addMenu(QStringLiteral("文件"));
    file->addAction(QStringLiteral("打开日志"), QKeySequence(QStringLiteral("Ctrl+L")), this,
                    &Main::open_log);
    file->addSeparator();
    file->addAction(QStringLiteral("退出"), QKeySequence(QStringLiteral("Ctrl+Q")), this,
                    &QWidget::close);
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
    s->setValue(QLatin1String(keys::GEOMETRY), saveGeometry());
    s->setValue(QLatin1String(keys::WINDOW_STATE), saveState());
    s->setValue(QLatin1String(keys::SPLITTER_STATE), splitter->saveState());
    s->sync();
    event->accept();
}

} // namespace morvane
