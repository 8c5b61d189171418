// Start-up of the main window, measured from process start.
//
// On the xcb platform (an X server; Xvfb started by the benchmark on a free display when no
// DISPLAY is usable, and stopped at the end): each round starts the real program `morvane`
// (beside this benchmark, each start with a fresh throw-away home, so that settings, data
// folder, lock and socket are new) and, alternately (A B A B), this benchmark as a child that
// shows an empty QMainWindow of the same size. Both report through report_first_paint(): the
// line "first-paint" once the window's first paint has been handled. The parent times each
// from QProcess::start() (fork and exec) to that line, then ends the process with SIGTERM
// (the program's own Ctrl+C path). It prints the medians over all rounds, the first round
// included, and their ratio.
//
// On the offscreen platform: the benchmark starts itself as a child that builds the
// application and the window, shows it and reports once the window is exposed and painted;
// the window starts with no autosave, and with autosaves of 1,000 and 10,000 rows, beside the
// empty QMainWindow.
//
//   bench_startup [runs]                     both comparisons: `runs` rounds each (10 unless
//                                            given; xcb takes twice as many rounds)
//   bench_startup --xcb [runs]               only morvane against the empty window, on xcb
//   bench_startup --offscreen [runs]         only the offscreen figures
//   bench_startup --child main [autosave]    child: the program's main window, offscreen,
//                                            restoring the autosave file given
//   bench_startup --child empty              child: an empty QMainWindow, offscreen
//   bench_startup --child empty-xcb          child: an empty QMainWindow on the platform the
//                                            environment names, reporting its first paint
#include "../../tests/common/fake_prompter.h"
#include "../../tests/common/test_env.h"
#include "common/bench_util.h"
#include "common/quiet_gui.h"
#include "core/app_info.h"
#include "core/platform/paths.h"
#include "core/tasks/task_autosave.h"
#include "gui/app/first_paint.h"
#include "gui/app/main_window.h"
#include "gui/ui/desktop.h"
#include "gui/ui/prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace morvane;

namespace {

using bench::median;

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Calls `ready` once, after the first expose of the watched window has been handled (the
// expose paints the backing store synchronously, so a zero timer runs after the first paint).
class ExposeWatch : public QObject {
public:
    std::function<void()> ready;
    bool painted = false;

    // Schedules `ready` after the event being handled now, once.
    void fire() {
        if (fired_)
            return;
        fired_ = true;
        QTimer::singleShot(0, this, ready);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed())
                fire();
        }
        return false;
    }

private:
    bool fired_ = false;
};

// The offscreen screen says on every window that it cannot pass size hints on; that line
// is noise here, everything else goes through.
void quiet_size_hints(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// The child: build, show, report "ready <app ms> <built ms> <exposed ms> <peak MB> <painted>".
int run_child(int argc, char** argv, bool full, const QString& autosave) {
    QElapsedTimer since_main;
    since_main.start();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet_size_hints);
    test::FakePrompter silent;
    bench::quiet_gui_session(silent);

    QApplication app(argc, argv);
    const double app_ms = ms(since_main);
    if (!autosave.isEmpty()) {
        // Where the window will look for it, in this child's own throw-away home.
        QCoreApplication::setOrganizationName(QLatin1String(ORG));
        QCoreApplication::setApplicationName(QLatin1String(APP));
        const QString target = QDir(get_default_data_dir()).filePath("tasks_autosave.json");
        if (!QFile::copy(autosave, target)) {
            std::fprintf(stderr, "cannot place the autosave\n");
            return 1;
        }
    }
    std::unique_ptr<QMainWindow> w;
    if (full) {
        w = std::make_unique<Main>();
    } else {
        w = std::make_unique<QMainWindow>();
        w->resize(1020, 760);
    }
    const double built_ms = ms(since_main);
    ExposeWatch watch;
    watch.ready = [&] {
        std::printf("ready %.2f %.2f %.2f %.2f %d\n", app_ms, built_ms, ms(since_main),
                    bench::peak_memory_mb(), watch.painted ? 1 : 0);
        std::fflush(stdout);
        QCoreApplication::quit();
    };
    w->installEventFilter(&watch);
    w->show();
    w->windowHandle()->installEventFilter(&watch);
    if (w->windowHandle()->isExposed()) // already handled inside show()
        watch.fire();
    return app.exec();
}

struct Sample {
    double wall_ms = 0;
    double app_ms = 0;
    double built_ms = 0;
    double shown_ms = 0;
    double peak_mb = 0;
    bool painted = false;
};

std::optional<Sample> run_once(const QString& self, const QStringList& variant) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(self, QStringList{QStringLiteral("--child")} + variant);
    std::optional<Sample> s;
    while (!s) {
        while (!s && p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (!line.startsWith("ready "))
                continue;
            const double wall = ms(t);
            const QList<QByteArray> f = line.split(' ');
            if (f.size() < 6)
                break;
            s = Sample{
                wall,       f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble(),
                f[5] == "1"};
        }
        if (s || !p.waitForReadyRead(20000))
            break;
    }
    p.waitForFinished(20000);
    return s;
}

void report(const QString& title, const std::vector<Sample>& runs, bool goals) {
    std::vector<double> wall, app, built, shown, peak;
    bool painted = true;
    for (const Sample& s : runs) {
        wall.push_back(s.wall_ms);
        app.push_back(s.app_ms);
        built.push_back(s.built_ms);
        shown.push_back(s.shown_ms);
        peak.push_back(s.peak_mb);
        painted = painted && s.painted;
    }
    const char* time_goal = goals ? "  goal < 200 ms" : "";
    const char* mem_goal = goals ? "  goal < 60 MB" : "";
    std::printf("%s (%zu runs)\n", qPrintable(title), runs.size());
    std::printf("  process start to window shown: median %7.1f ms  min %7.1f ms%s\n", median(wall),
                *std::min_element(wall.begin(), wall.end()), time_goal);
    std::printf("  peak memory (VmHWM):           median %7.1f MB  max %7.1f MB%s\n", median(peak),
                *std::max_element(peak.begin(), peak.end()), mem_goal);
    std::printf("  inside the child, from main(): QApplication %.1f ms, window built %.1f ms, "
                "exposed %.1f ms (medians)%s\n",
                median(app), median(built), median(shown),
                painted ? "" : "  [no paint event seen before the report]");
    std::printf("  before main() (loading, linking, start):  ~%.1f ms\n",
                median(wall) - median(shown));
}

// Scripts and an autosave of `rows` rows on them, in `dir`; the autosave's path.
QString make_autosave(const QString& dir, int rows) {
    QList<TaskRecord> records;
    for (int i = 0; i < rows; ++i) {
        const QString folder = QStringLiteral("%1/seq_%2/shot_%3")
                                   .arg(dir)
                                   .arg(i / 100, 3, 10, QChar(u'0'))
                                   .arg(i / 10 % 10);
        QDir().mkpath(folder);
        const QString nk = QStringLiteral("%1/comp_v%2.nk").arg(folder).arg(i % 10);
        QFile f(nk);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write("Root {\n first_frame 1001\n last_frame 1100\n}\nRead {\n file /plates/p.####.exr\n"
                " name Read1\n}\nWrite {\n file /renders/comp.####.exr\n name Write_comp\n}\n"
                "Write {\n file /renders/proxy.####.jpg\n name Write_proxy\n}\n");
        records.append(
            {nk, QStringLiteral("1001"), QStringLiteral("1100"), QStringLiteral("Write_comp")});
    }
    const QString path = QStringLiteral("%1/autosave_%2.json").arg(dir).arg(rows);
    return write_task_file(path, records) ? path : QString();
}

// The child for the xcb comparison: an empty QMainWindow of the main window's size, reporting
// its first paint the way the program does.
int run_empty_xcb_child(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(1020, 760);
    report_first_paint(&w);
    w.show();
    return app.exec();
}

// An X server to show the windows on: the one DISPLAY names when its socket is there,
// otherwise an Xvfb of our own on a free display, stopped when this goes.
class XDisplay {
public:
    XDisplay() {
        const QString named = qEnvironmentVariable("DISPLAY");
        if (!named.isEmpty() && usable(named)) {
            name_ = named;
            return;
        }
        for (int n = 90; n < 160; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
                QFileInfo::exists(socket_of(n)))
                continue;
            xvfb_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            xvfb_.setStandardOutputFile(QProcess::nullDevice());
            xvfb_.start(QStringLiteral("Xvfb"),
                        {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1280x800x24"),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!xvfb_.waitForStarted(5000))
                return;
            for (int i = 0; i < 100 && xvfb_.state() == QProcess::Running; ++i) {
                if (QFileInfo::exists(socket_of(n))) {
                    name_ = QStringLiteral(":%1").arg(n);
                    std::printf("started Xvfb on :%d\n", n);
                    return;
                }
                QThread::msleep(50);
            }
            stop();
            return;
        }
    }
    ~XDisplay() { stop(); }
    // The display to use; empty when there is none.
    QString name() const { return name_; }

private:
    static QString socket_of(int n) { return QStringLiteral("/tmp/.X11-unix/X%1").arg(n); }
    // A local display ":N" is usable when its socket is there; any other form is taken as given.
    static bool usable(const QString& display) {
        if (!display.startsWith(u':'))
            return true;
        bool ok = false;
        const int n = display.mid(1).section(u'.', 0, 0).toInt(&ok);
        return ok && QFileInfo::exists(socket_of(n));
    }
    void stop() {
        if (xvfb_.state() == QProcess::NotRunning)
            return;
        xvfb_.terminate();
        if (!xvfb_.waitForFinished(5000)) {
            xvfb_.kill();
            xvfb_.waitForFinished(5000);
        }
    }

    QProcess xvfb_;
    QString name_;
};

// One start on xcb: milliseconds from start() to the "first-paint" line, or NaN when the
// process did not report. The process is then ended as Ctrl+C ends it, and waited for.
double first_paint_ms(const QString& program, const QStringList& args, const QString& display) {
    // A fresh home for each start: settings, data folder, lock and socket as on a first start.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/morvane-bench-XXXXXX"));
    const QString root = home.path();
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("MORVANE_REPORT_FIRST_PAINT"), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    double painted = std::nan("");
    while (std::isnan(painted)) {
        while (p.canReadLine()) {
            if (p.readLine().trimmed() == "first-paint") {
                painted = ms(t);
                break;
            }
        }
        if (!std::isnan(painted) || !p.waitForReadyRead(20000))
            break;
    }
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return painted;
}

// morvane against an empty QMainWindow on xcb, `rounds` rounds A B A B.
int run_xcb_comparison(const QString& self, int rounds) {
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath("morvane");
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "no morvane beside the benchmark: build the morvane target\n");
        return 1;
    }
    XDisplay display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "no usable X display and Xvfb could not be started\n");
        return 1;
    }
    bool failed = false;
    const auto checked = [&failed](double v) {
        failed = failed || std::isnan(v);
        return v;
    };
    const auto [program_ms, empty_ms] = bench::interleave(
        rounds, [&] { return checked(first_paint_ms(program, {}, display.name())); },
        [&] {
            return checked(first_paint_ms(
                self, {QStringLiteral("--child"), QStringLiteral("empty-xcb")}, display.name()));
        });
    if (failed) {
        std::fprintf(stderr, "a start did not report its first paint\n");
        return 1;
    }
    std::printf("\nxcb on %s, process start to first paint, each round a fresh process, no rows\n",
                qPrintable(display.name()));
    std::printf("  morvane: first %.1f ms  min %.1f  max %.1f  |  empty QMainWindow: first %.1f ms"
                "  min %.1f  max %.1f\n",
                program_ms.first(), program_ms.low(), program_ms.high(), empty_ms.first(),
                empty_ms.low(), empty_ms.high());
    bench::print_comparison("morvane window, process start to first paint (xcb)", program_ms.mid(),
                            "empty QMainWindow", empty_ms.mid(), "ms", rounds,
                            "<= 1.3x the empty QMainWindow");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0 && std::strcmp(argv[2], "empty-xcb") == 0)
        return run_empty_xcb_child(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0)
        return run_child(argc, argv, std::strcmp(argv[2], "main") == 0,
                         argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());

    test::isolate_user_dirs();
    QCoreApplication app(argc, argv);
    const bool xcb_only = argc > 1 && std::strcmp(argv[1], "--xcb") == 0;
    const bool offscreen_only = argc > 1 && std::strcmp(argv[1], "--offscreen") == 0;
    const int count_at = xcb_only || offscreen_only ? 2 : 1;
    const int runs = argc > count_at ? std::max(1, std::atoi(argv[count_at])) : 10;
    const QString self = QCoreApplication::applicationFilePath();
    if (xcb_only)
        return run_xcb_comparison(self, 2 * runs);
    QTemporaryDir tmp;
    struct Variant {
        QString title;
        QStringList args;
        int rows = 0;
        std::vector<Sample> samples;
    };
    std::vector<Variant> variants;
    variants.push_back({QStringLiteral("empty QMainWindow 1020x760, for comparison"),
                        {QStringLiteral("empty")},
                        -1,
                        {}});
    variants.push_back({QStringLiteral("Main, no autosave"), {QStringLiteral("main")}, 0, {}});
    for (int rows : {1000, 10000}) {
        const QString file = make_autosave(tmp.filePath(QStringLiteral("rows_%1").arg(rows)), rows);
        if (file.isEmpty()) {
            std::fprintf(stderr, "cannot write the autosave of %d rows\n", rows);
            return 1;
        }
        variants.push_back({QStringLiteral("Main, autosave of %1 rows").arg(rows),
                            {QStringLiteral("main"), file},
                            rows,
                            {}});
    }

    // One unrecorded start of each warms the file cache and the font cache.
    for (const Variant& v : variants) {
        const std::optional<Sample> cold = run_once(self, v.args);
        if (!cold) {
            std::fprintf(stderr, "the child did not report\n");
            return 1;
        }
        std::printf("first (unrecorded) start, %s: %.1f ms\n", qPrintable(v.title), cold->wall_ms);
    }
    for (int i = 0; i < runs; ++i) {
        // In turn, so that a busy moment of the machine hits every variant alike.
        for (Variant& v : variants) {
            const std::optional<Sample> s = run_once(self, v.args);
            if (!s) {
                std::fprintf(stderr, "the child did not report\n");
                return 1;
            }
            v.samples.push_back(*s);
        }
    }
    for (const Variant& v : variants)
        report(v.title, v.samples, false);

    // What the rows add to a start without them, in the same run.
    const auto wall = [](const Variant& v) {
        std::vector<double> w;
        for (const Sample& s : v.samples)
            w.push_back(s.wall_ms);
        return median(w);
    };
    const auto peak = [](const Variant& v) {
        std::vector<double> p;
        for (const Sample& s : v.samples)
            p.push_back(s.peak_mb);
        return median(p);
    };
    const Variant& none = variants[1];
    std::printf("\nwhat the autosaved rows add to the start (medians)\n");
    for (size_t i = 2; i < variants.size(); ++i) {
        const Variant& v = variants[i];
        std::printf("  %5d rows: +%7.1f ms  +%6.1f MB   goal %s\n", v.rows, wall(v) - wall(none),
                    peak(v) - peak(none), v.rows >= 10000 ? "< 1000 ms and < 100 MB" : "< 150 ms");
    }
    return offscreen_only ? 0 : run_xcb_comparison(self, 2 * runs);
}
