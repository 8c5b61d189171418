// Opening the history window on a history of 10,000 recorded tasks, against the goal of 200 ms.
//
// Two files of the same size, written through the store: 100 batches of 100 tasks, and one
// batch of 10,000 tasks (the newest batch, which the window shows at once, is then the whole
// history). Every task has one attempt and ten frame reports. Each round builds the window
// (it opens the file read-only, lists the page of batches, reads the newest batch's tasks and
// attempts and the first task's frames), shows it and paints it whole, offscreen; the rounds
// alternate between the two files (A B A B), the first round of each included in the median.
// The rounds open it from a shown main window (a stand-in with a menu bar and a table), as the
// program does; one opening before any other window, in the fresh process, is printed first.
//
//   bench_history_window [rounds]          7 unless given
#include "common/bench_util.h"
#include "common/quiet_gui.h"
#include "core/history/history_store.h"
#include "core/tasks/task_list.h"
#include "gui/history/history_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <utility>
#include <vector>

using namespace morvane;

namespace {

// Writes `batches` batches of `per_batch` tasks; false when the store failed.
bool write_history(const QString& path, int batches, int per_batch) {
    HistoryStore s;
    if (!s.open(path) || !s.begin())
        return false;
    const QDateTime base(QDate(2026, 12, 1), QTime(20, 0), Qt::UTC);
    int number = 0;
    for (int b = 0; b < batches; ++b) {
        HistoryBatch batch;
        batch.started = base.addSecs(qint64(b) * 3600);
        batch.mode = QStringLiteral("parallel");
        batch.engine = QStringLiteral("local");
        batch.threads = 8;
        batch.tasks = per_batch;
        const auto batch_id = s.add_batch(batch);
        if (!batch_id)
            return false;
        for (int t = 0; t < per_batch; ++t, ++number) {
            HistoryTask task;
            task.batch_id = *batch_id;
            task.number = t + 1;
            task.script = QStringLiteral("/projects/show/shots/sh%1/comp/sh%1_comp_v%2.nk")
                              .arg(number % 500, 4, 10, QLatin1Char('0'))
                              .arg(number % 7 + 1);
            task.first = 1001;
            task.last = 1010;
            task.node = QStringLiteral("Write1");
            task.started = batch.started.addSecs((t / 8) * 40);
            const auto task_id = s.add_task(task);
            if (!task_id)
                return false;
            HistoryAttempt a;
            a.task_id = *task_id;
            a.first = 1001;
            a.last = 1010;
            a.started = task.started;
            a.log_path = QStringLiteral("/nowhere/logs/%1/%2-1.log").arg(*batch_id).arg(t + 1);
            const auto attempt_id = s.add_attempt(a);
            if (!attempt_id)
                return false;
            for (int f = 0; f < 10; ++f) {
                HistoryFrame frame;
                frame.task_id = *task_id;
                frame.attempt_id = *attempt_id;
                frame.number = 1001 + f;
                frame.reported = task.started.addSecs(3 * (f + 1));
                if (!s.add_frame(frame))
                    return false;
            }
            a.id = *attempt_id;
            a.ended = task.started.addSecs(35);
            a.exit_code = 0;
            task.id = *task_id;
            task.verdict = t % 50 == 7 ? QStringLiteral("failed") : QStringLiteral("done");
            task.reason = t % 50 == 7 ? QStringLiteral("render") : QString();
            task.elapsed = 35.0;
            task.ended = a.ended;
            if (!s.end_attempt(a) || !s.end_task(task))
                return false;
        }
        batch.id = *batch_id;
        batch.ended = batch.started.addSecs((per_batch / 8 + 1) * 40);
        batch.done = per_batch;
        batch.seconds = batch.started.secsTo(batch.ended);
        if (!s.end_batch(batch))
            return false;
    }
    return s.commit();
}

// Tells when the watched widget has painted.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(o, e);
    }
};

// Milliseconds from building the window to the first paint of its pictures (the last thing it
// paints), with the batch list filled; and to the newest batch's tasks shown (they come from the
// reader thread) and painted.
std::pair<double, double> open_once(const QString& path, TaskList& tasks) {
    QElapsedTimer t;
    t.start();
    auto* w = new HistoryWindow(path, tasks);
    PaintWatch watch;
    w->findChild<QWidget*>(QStringLiteral("HistoryFrameTimes"))->installEventFilter(&watch);
    w->show();
    while (!watch.painted && t.elapsed() < 10000)
        QApplication::processEvents();
    const double shown = double(t.nsecsElapsed()) / 1e6;
    while (w->loading() && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The tasks' arrival schedules a paint; it is made now, in full.
    w->repaint();
    const double filled = double(t.nsecsElapsed()) / 1e6;
    if (w->loading() || w->state_text().contains(QStringLiteral("无法")))
        std::fprintf(stderr, "the window did not show the history: %s\n",
                     qPrintable(w->state_text()));
    delete w;
    QApplication::processEvents();
    return {shown, filled};
}

// The main window the history window opens from: a window with a menu bar and a table, shown
// and painted, so that Qt's own first-widget costs are paid as they are in the program.
void show_stand_in_main_window(QMainWindow& main) {
    main.menuBar()->addMenu(QStringLiteral("文件"));
    auto* table = new QTableWidget(100, 6, &main);
    for (int r = 0; r < 100; ++r)
        table->setItem(r, 1, new QTableWidgetItem(QStringLiteral("sh%1_comp.nk").arg(r)));
    main.setCentralWidget(table);
    main.resize(1020, 760);
    main.show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    test::FakePrompter boxes;
    bench::quiet_gui_session(boxes);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    QTemporaryDir dir;
    const QString spread = dir.filePath(QStringLiteral("spread.sqlite"));
    const QString single = dir.filePath(QStringLiteral("single.sqlite"));
    QElapsedTimer t;
    t.start();
    if (!write_history(spread, 100, 100) || !write_history(single, 1, 10000)) {
        std::fprintf(stderr, "could not write the history files\n");
        return 1;
    }
    std::printf("history files: 2 x 10,000 tasks, 100,000 frames each, written in %.1f s "
                "(%.1f MB each)\n",
                double(t.elapsed()) / 1000.0, double(QFileInfo(spread).size()) / 1e6);

    TaskList tasks;
    // The very first opening in a fresh process pays Qt's first-widget costs (style, fonts).
    const auto cold = open_once(single, tasks);
    QMainWindow main;
    show_stand_in_main_window(main);
    std::vector<std::pair<double, double>> spread_runs, single_runs;
    bench::interleave(
        rounds,
        [&] {
            spread_runs.push_back(open_once(spread, tasks));
            return 0.0;
        },
        [&] {
            single_runs.push_back(open_once(single, tasks));
            return 0.0;
        });
    auto line = [&](const char* what, const std::vector<std::pair<double, double>>& runs) {
        bench::Rounds shown, filled;
        for (const auto& r : runs) {
            shown.values.push_back(r.first);
            filled.values.push_back(r.second);
        }
        std::printf(
            "%s: window painted: first %s ms, median %s ms, worst %s ms; its tasks shown: "
            "first %s ms, median %s ms, worst %s ms (of %d)  (goal: < 200 ms) %s\n",
            what, bench::figure_text(shown.first()).c_str(),
            bench::figure_text(shown.mid()).c_str(), bench::figure_text(shown.high()).c_str(),
            bench::figure_text(filled.first()).c_str(), bench::figure_text(filled.mid()).c_str(),
            bench::figure_text(filled.high()).c_str(), int(runs.size()),
            filled.high() < 200.0 ? "met" : "MISSED");
    };
    std::printf("history window open, 1 batch x 10,000 tasks, before any other window in a fresh "
                "process: painted %s ms, tasks shown %s ms  (goal: < 200 ms) %s\n",
                bench::figure_text(cold.first).c_str(), bench::figure_text(cold.second).c_str(),
                cold.second < 200.0 ? "met" : "MISSED");
    line("history window open, 100 batches x 100 tasks", spread_runs);
    line("history window open, 1 batch x 10,000 tasks", single_runs);
    std::printf("peak memory: %s MB\n", bench::figure_text(bench::peak_memory_mb()).c_str());
    return 0;
}
