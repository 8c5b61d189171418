// How long the window's event loop is held up while a chatty batch reports: 200 rows whose
// simulator prints 1,000 frame lines each as fast as it can, two workers, started from the
// window. A 5 ms timer records the longest gap between its timeouts until the batch has ended.
// The batch runs several times, each on a fresh window, and every run is printed; after each,
// the same probe on the idle window shows what the machine itself holds the loop up by. The
// window records every frame in its history, as it does for a user; "off" as the fourth
// argument points the history at a folder, which turns recording off, for a comparison.
// Thumbnails are on, as they are for a user, and every frame a row reports is a real 2K EXR
// (hard links of one file), so the rows' thumbnails are decoded while the batch runs;
// "nothumbs" as the fifth argument turns them off for a comparison.
//
//   bench_gui_responsiveness [rows] [frames] [runs] [on|off] [thumbs|nothumbs]
//                                                  200, 1000, 5, on and thumbs unless given
#include "../../tests/common/fake_prompter.h"
#include "../../tests/common/linear_exr.h"
#include "../../tests/common/test_env.h"
#include "common/bench_util.h"
#include "common/quiet_gui.h"
#include "core/history/history_store.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/media/thumbnail_service.h"
#include "gui/tasks/arrow_combo_box.h"
#include "gui/tasks/task_table.h"
#include "gui/ui/desktop.h"
#include "gui/ui/exec_picker.h"
#include "gui/ui/prompter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace morvane;

namespace {

constexpr int PROBE_MS = 5;

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    test::FakePrompter silent;
    bench::quiet_gui_session(silent);
    int opened = 0;
    set_desktop_opener([&opened](const QUrl&) {
        ++opened; // the log at the end of the batch
        return true;
    });
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const int rows = args.size() > 0 ? std::max(1, args[0].toInt()) : 200;
    const int frames = args.size() > 1 ? std::max(1, args[1].toInt()) : 1000;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    const bool history = args.size() <= 3 || args[3] != QLatin1String("off");
    const bool thumbs = args.size() <= 4 || args[4] != QLatin1String("nothumbs");

    {
        auto settings = open_settings();
        settings->setValue(QLatin1String(keys::THREADS), 2);
        settings->setValue(QLatin1String(keys::THUMBNAILS), thumbs);
        // The silent version check of the window goes nowhere.
        settings->setValue(QLatin1String(keys::UPDATE_CHECK_URL),
                           QStringLiteral("http://127.0.0.1:9/"));
    }

    QTemporaryDir tmp;
    if (!history)
        open_settings()->setValue(QLatin1String(keys::HISTORY_DB), tmp.path());
    QStringList scripts;
    for (int i = 0; i < rows; ++i) {
        const QString name = QStringLiteral("flood_%1").arg(i, 3, 10, QChar(u'0'));
        const QString path = tmp.filePath(name + QStringLiteral(".nk"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        // Each row writes its own files: rows writing the same frames are refused at the start.
        f.write(QStringLiteral("Root {\n first_frame 1\n last_frame %1\n}\n"
                               "Write {\n file out/%2.####.exr\n name Write1\n}\n"
                               "# sim: flood %1 1\n")
                    .arg(QString::number(frames), name)
                    .toUtf8());
        scripts << path;
        if (thumbs) {
            // Every frame of the row is the same 2K frame, hard-linked.
            const QString out = tmp.filePath(QStringLiteral("out"));
            const QString frame = out + QStringLiteral("/frame.exr");
            if (i == 0) {
                QDir().mkpath(out);
                test::write_linear_exr(frame, 2048, 1080, [](int x, int y) {
                    return std::array<float, 3>{float(x) / 2048.0f, float(y) / 1080.0f, 0.2f};
                });
            }
            for (int n = 1; n <= frames; ++n) {
                const QString link =
                    QStringLiteral("%1/%2.%3.exr")
                        .arg(out, name, QStringLiteral("%1").arg(n, 4, 10, QChar(u'0')));
                if (::link(QFile::encodeName(frame).constData(),
                           QFile::encodeName(link).constData()) != 0)
                    return 1;
            }
        }
    }
    std::printf("%d rows, %d frame lines each, printed as fast as the simulator can; "
                "threads=2, parallel; %d runs, a fresh window each; history %s; thumbnails %s\n",
                rows, frames, runs, history ? "on" : "off", thumbs ? "on (2K EXR frames)" : "off");

    std::vector<double> worst_of_run;
    std::vector<double> idle_of_run;
    for (int run = 1; run <= runs; ++run) {
        Main w;
        // Where the window records, now that it has named the program.
        const QString history_file = history_path(*open_settings());
        w.findChild<ExecLineEdit*>(QStringLiteral("ExecEdit"))
            ->setText(QStringLiteral(MORVANE_NUKE_SIM));
        w.findChild<ArrowComboBox*>(QStringLiteral("ModeCombo"))->setCurrentIndex(0); // parallel
        auto* table = w.findChild<TaskTable*>(QStringLiteral("TaskTable"));
        auto* progress = w.findChild<QProgressBar*>(QStringLiteral("BatchProgress"));
        table->task_model()->add_files(scripts);
        w.show();
        for (int i = 0; i < 50 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::processEvents();
        if (table->model()->rowCount() != rows) {
            std::fprintf(stderr, "the table holds %d rows\n", table->model()->rowCount());
            return 1;
        }

        // The probe: the gap between consecutive timeouts, less the interval, is how long the
        // loop could not get to it.
        QElapsedTimer since_start;
        QElapsedTimer since_tick;
        std::vector<double> gaps;
        gaps.reserve(1 << 16);
        double worst = 0;
        double worst_at = 0;
        QEventLoop loop;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(PROBE_MS);
        QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
            const double gap = ms(since_tick) - PROBE_MS;
            since_tick.start();
            gaps.push_back(gap);
            if (gap > worst) {
                worst = gap;
                worst_at = ms(since_start);
            }
            if (!w.is_rendering())
                loop.quit();
        });

        const int opened_before = opened;
        since_start.start();
        w.findChild<QAction*>(QStringLiteral("StartAction"))->trigger();
        const double start_ms = ms(since_start);
        if (!w.is_rendering()) {
            std::fprintf(stderr, "the batch did not start\n");
            return 1;
        }
        since_tick.start();
        probe.start();
        loop.exec();
        probe.stop();
        const double wall_s = ms(since_start) / 1000.0;

        std::sort(gaps.begin(), gaps.end());
        const auto pct = [&gaps](double p) {
            return gaps.empty() ? 0.0 : gaps[size_t(p * double(gaps.size() - 1))];
        };
        const long over_16 = long(gaps.end() - std::upper_bound(gaps.begin(), gaps.end(), 16.0));
        std::printf("run %d: event loop blocked, longest %.1f ms (at %.2f s)  goal < 30 ms\n", run,
                    worst, worst_at / 1000.0);
        std::printf("  start_batch() itself %.1f ms; batch %.2f s (%.0f frames/s); bar %d of %d; "
                    "log opened %d time(s)\n",
                    start_ms, wall_s, double(rows) * frames / wall_s, progress->value(),
                    progress->maximum(), opened - opened_before);
        std::printf("  probe ticks %zu, median gap %.1f ms, 99th percentile %.1f ms, over 16 ms: "
                    "%ld\n",
                    gaps.size(), pct(0.5), pct(0.99), over_16);
        if (history)
            std::printf("  history file %.1f MB (and its write-ahead log %.1f MB)\n",
                        double(QFileInfo(history_file).size()) / 1e6,
                        double(QFileInfo(history_file + QStringLiteral("-wal")).size()) / 1e6);
        if (const auto* service =
                w.findChild<ThumbnailService*>(QStringLiteral("ThumbnailService")))
            std::printf("  thumbnails made during the batch: %d\n", service->started_count());
        worst_of_run.push_back(worst);

        // The same probe on the same window once the batch is over, for as long (at most 3 s):
        // what the machine itself holds the loop up by.
        double idle_worst = 0;
        QEventLoop idle_loop;
        QObject::connect(&probe, &QTimer::timeout, &idle_loop, [&] {
            idle_worst = std::max(idle_worst, ms(since_tick) - PROBE_MS);
            since_tick.start();
        });
        QTimer::singleShot(int(std::min(wall_s, 3.0) * 1000), &idle_loop, &QEventLoop::quit);
        QObject::disconnect(&probe, &QTimer::timeout, &loop, nullptr);
        since_tick.start();
        probe.start();
        idle_loop.exec();
        probe.stop();
        idle_of_run.push_back(idle_worst);
    }
    std::printf("longest block of each run (ms):");
    for (double v : worst_of_run)
        std::printf(" %.1f", v);
    std::printf("\n");
    bench::print_comparison("longest event-loop block during the batch",
                            bench::median(worst_of_run), "the same window idle",
                            bench::median(idle_of_run), "ms", runs, "< 30 ms");
    std::printf("peak memory: %.1f MB\n", bench::peak_memory_mb());
    return 0;
}
