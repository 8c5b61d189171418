// Start-up of the main window, measured from process start: the benchmark starts itself as a
// child that builds the application and the window, shows it on the offscreen screen and
// reports once the window is exposed and painted. The parent times each child from start()
// to that report. An empty QMainWindow of the same size gives the floor of Qt alone.
//
//   bench_startup [runs]          parent: runs per variant, 10 unless given
//   bench_startup --child main    child: the program's main window
//   bench_startup --child empty   child: an empty QMainWindow
#include "../../tests/common/fake_prompter.h"
#include "../../tests/common/test_env.h"
#include "common/bench_util.h"
#include "common/quiet_gui.h"
#include "gui/app/main_window.h"
#include "gui/ui/desktop.h"
#include "gui/ui/prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace morvane;

namespace {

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
int run_child(int argc, char** argv, bool full) {
    QElapsedTimer since_main;
    since_main.start();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet_size_hints);
    test::FakePrompter silent;
    bench::quiet_gui_session(silent);

    QApplication app(argc, argv);
    const double app_ms = ms(since_main);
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

std::optional<Sample> run_once(const QString& self, const QString& variant) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(self, {QStringLiteral("--child"), variant});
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

void report(const char* title, const std::vector<Sample>& runs, bool goals) {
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
    std::printf("%s (%zu runs)\n", title, runs.size());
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

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0)
        return run_child(argc, argv, std::strcmp(argv[2], "main") == 0);

    test::isolate_user_dirs();
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const QString self = QCoreApplication::applicationFilePath();
    const QString main_variant = QStringLiteral("main");
    const QString empty_variant = QStringLiteral("empty");

    // One unrecorded start of each warms the file cache and the font cache.
    const std::optional<Sample> cold_main = run_once(self, main_variant);
    const std::optional<Sample> cold_empty = run_once(self, empty_variant);
    if (!cold_main || !cold_empty) {
        std::fprintf(stderr, "the child did not report\n");
        return 1;
    }
    std::vector<Sample> full, empty;
    for (int i = 0; i < runs; ++i) {
        // Alternate, so that a busy moment of the machine hits both alike.
        const std::optional<Sample> a = run_once(self, main_variant);
        const std::optional<Sample> b = run_once(self, empty_variant);
        if (!a || !b) {
            std::fprintf(stderr, "the child did not report\n");
            return 1;
        }
        full.push_back(*a);
        empty.push_back(*b);
    }
    std::printf("first (unrecorded) starts: main window %.1f ms, empty QMainWindow %.1f ms\n",
                cold_main->wall_ms, cold_empty->wall_ms);
    report("Main (the program's window, offscreen)", full, true);
    report("empty QMainWindow 1020x760, for comparison", empty, false);
    return 0;
}
