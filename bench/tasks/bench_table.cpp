// Dropping a folder tree of scripts onto the task table, 1,000 and then 10,000 of them, with the
// cost per row of each size; then the autosave of the largest: writing it from the window and
// building a window that loads it.
//
//   bench_table [scripts...] [--no-style-sheet]    1000 10000 unless given
//
// --no-style-sheet clears each window's style sheet right after it is built, to show what the
// style sheet costs the table.
#include "../../tests/common/fake_prompter.h"
#include "../../tests/common/test_env.h"
#include "common/bench_util.h"
#include "common/quiet_gui.h"
#include "core/platform/paths.h"
#include "core/platform/platform.h"
#include "core/settings/settings_store.h"
#include "core/tasks/task_autosave.h"
#include "core/tasks/task_list.h"
#include "core/tasks/task_paths.h"
#include "gui/app/main_window.h"
#include "gui/tasks/task_table.h"
#include "gui/ui/desktop.h"
#include "gui/ui/prompter.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace morvane;

namespace {

using bench::median;

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// The vector must hold at least one value; each caller passes the three or five timings of its
// rounds.
double minimum(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// A small comp as Nuke writes it: a Root with its range, a Read, one or two Writes.
QByteArray script_text(int seq, int shot, int version) {
    // Each field is zero-padded to a fixed width, and the shot is multiplied by ten: seq 3, shot
    // 2, version 7 gives "sq03_sh0020_comp_v007".
    const QByteArray name = QStringLiteral("sq%1_sh%2_comp_v%3")
                                .arg(seq, 2, 10, QChar(u'0'))
                                .arg(shot * 10, 4, 10, QChar(u'0'))
                                .arg(version, 3, 10, QChar(u'0'))
                                .toUtf8();
    // The last frame falls between 1025 and 1144 and varies with shot and version: shot 2, version
    // 7 gives 1001 + 24 + 21 = 1046.
    const QByteArray last = QByteArray::number(1001 + 24 + (shot * 7 + version) % 120);
    QByteArray t = "#! /usr/local/Nuke14.0v5/nuke-14.0.5 -nx\nversion 14.0 v5\n"
                   "Root {\n inputs 0\n name /projects/velm/" +
                   name + ".nk\n first_frame 1001\n last_frame " + last +
                   "\n fps 24\n format \"2048 1556 0 0 2048 1556 1 2K_Super_35(full-ap)\"\n}\n"
                   "Read {\n inputs 0\n file /plates/" +
                   name + "/plate.####.exr\n first 1001\n last " + last +
                   "\n name Read1\n xpos -40\n ypos -200\n}\n"
                   "Grade {\n white 1.08\n name Grade1\n xpos -40\n ypos -120\n}\n"
                   "Write {\n file /renders/" +
                   name +
                   "/comp.####.exr\n file_type exr\n compression Zip (1 scanline)\n"
                   " name Write_comp\n xpos -40\n ypos -40\n}\n";
    // Only even versions get the Reformat and a second Write, so half the scripts hold two Write
    // nodes.
    if (version % 2 == 0)
        t += "Reformat {\n type scale\n scale 0.5\n name Reformat1\n}\n"
             "Write {\n file /renders/" +
             name + "/proxy.####.jpg\n file_type jpeg\n name Write_proxy\n}\n";
    return t;
}

// Folders seq_NN/shot_NNNN/, up to ten scripts each; returns how many were written.
int make_tree(const QString& root, int count) {
    // Each seq folder takes ten shots of ten versions, so 100 scripts; 1,000 scripts fill seq_00
    // to seq_09. The outer loop stops only when the count is reached.
    int written = 0;
    for (int seq = 0; written < count; ++seq) {
        for (int shot = 0; shot < 10 && written < count; ++shot) {
            // The root goes in by concatenation: a "%1" in the temporary folder's name stays.
            const QString dir = root + QStringLiteral("/seq_%1/shot_%2")
                                           .arg(seq, 2, 10, QChar(u'0'))
                                           .arg(shot * 10, 4, 10, QChar(u'0'));
            // On a failed folder or file the count so far is returned, and the caller treats any
            // count short of the one asked for as a failure.
            if (!QDir().mkpath(dir))
                return written;
            for (int v = 1; v <= 10 && written < count; ++v) {
                QFile f(dir + QStringLiteral("/comp_v%1.nk").arg(v, 3, 10, QChar(u'0')));
                if (!f.open(QIODevice::WriteOnly))
                    return written;
                f.write(script_text(seq, shot, v));
                ++written;
            }
            // Something a drop must pass over.
            QFile notes(dir + QStringLiteral("/notes.txt"));
            // A failure to write the text file is ignored, since the count covers scripts only.
            if (notes.open(QIODevice::WriteOnly))
                notes.write("client notes\n");
        }
    }
    return written;
}

// Shows the window and lets it handle its first expose.
void show_and_settle(QWidget* w) {
    w->show();
    // The loop waits at most 50 rounds of up to 10 ms each for the window to be exposed, then goes
    // on whether or not it was.
    for (int i = 0; i < 50 && !(w->windowHandle() && w->windowHandle()->isExposed()); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
}

// Everything the drop left for the event loop (layout, updates), then a full synchronous paint.
double settle_and_paint(QWidget* w) {
    QElapsedTimer t;
    t.start();
    // Posted events go first so that the layout queued by the drop is done before the forced
    // repaint; the repaint is timed along with them.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    w->repaint();
    return ms(t);
}

} // namespace

int main(int argc, char** argv) {
    // The silent prompter and the quiet session are set up before the QApplication is built.
    test::FakePrompter silent;
    bench::quiet_gui_session(silent);
    QApplication app(argc, argv);
    // The silent version check of a window that lives past 1.5 s goes nowhere.
    open_settings()->setValue(QLatin1String(keys::UPDATE_CHECK_URL),
                              QStringLiteral("http://127.0.0.1:9/"));

    QStringList args = QCoreApplication::arguments().mid(1);
    // What is left is read as sizes: a word that is not a number reads as 0 and becomes 1.
    const bool plain = args.removeAll(QStringLiteral("--no-style-sheet")) > 0;
    std::vector<int> sizes;
    for (const QString& a : args)
        sizes.push_back(std::max(1, a.toInt()));
    if (sizes.empty())
        sizes = {1000, 10000};
    // The style sheet is cleared only after the constructor has run, so building a window still
    // pays for the sheet.
    const auto make_window = [plain] {
        auto w = std::make_unique<Main>();
        if (plain)
            w->setStyleSheet(QString());
        return w;
    };
    const auto table_of = [](QWidget* w) {
        // The table is found by its object name, once per use, on the window given.
        return w->findChild<TaskTable*>(QStringLiteral("TaskTable"));
    };
    if (plain)
        std::printf("every window's style sheet cleared (--no-style-sheet)\n");
    QTemporaryDir tmp;
    // The root and count of the last size stay set after the loop, so the autosave part uses the
    // largest tree when the sizes ascend.
    QString root;
    int n = 0;
    QElapsedTimer t;
    constexpr int ROUNDS = 3;
    std::vector<std::pair<int, double>> per_row; // size, drop to painted per row in µs
    for (const int wanted : sizes) {
        root = tmp.filePath(QStringLiteral("show_%1").arg(wanted));
        n = make_tree(root, wanted);
        if (n != wanted) {
            std::fprintf(stderr, "could not write the scripts\n");
            return 1;
        }
        std::printf("\n%d scripts in %s (10 per folder, two folder levels, a text file beside "
                    "each ten)\n",
                    n, qPrintable(root));
        const double peak_before = bench::peak_memory_mb();

        // The drop, three times on a fresh window each; memory after the first.
        std::vector<double> scan_ms, drop_ms, paint_ms;
        double peak_after_drop = 0;
        // Each round builds its own window, which is destroyed at the end of the round, so no drop
        // lands on rows that are already there.
        for (int round = 0; round < ROUNDS; ++round) {
            auto w = make_window();
            show_and_settle(w.get());

            // The folder search alone, for the breakdown.
            t.start();
            // This times the search alone; the drop below runs its own search as part of its
            // handling.
            const QStringList found =
                collect_dropped_scripts({normalize_path(root)}, current_platform()).scripts;
            scan_ms.push_back(ms(t));
            // The count must match exactly: the notes.txt files beside the scripts must not be
            // picked up.
            if (found.size() != n) {
                std::fprintf(stderr, "the drop found %lld scripts\n", (long long)found.size());
                return 1;
            }

            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(root)});
            // As a real drag does: the enter makes the viewport the drop target, then the drop.
            QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            // The enter event goes first, as in a real drag, before the drop is sent to the same
            // viewport.
            QApplication::sendEvent(table_of(w.get())->viewport(), &enter);
            QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            t.start();
            QApplication::sendEvent(table_of(w.get())->viewport(), &drop);
            // Only the synchronous handling of the drop event is timed here; layout and paint are
            // timed separately below.
            drop_ms.push_back(ms(t));
            paint_ms.push_back(settle_and_paint(w.get()));
            // The checks come after both timings, so they add nothing to the figures.
            if (!enter.isAccepted() || !drop.isAccepted() ||
                table_of(w.get())->model()->rowCount() != n) {
                std::fprintf(stderr, "the drop was refused or the table holds %d rows\n",
                             table_of(w.get())->model()->rowCount());
                return 1;
            }
            // The peak is recorded only after the first round.
            if (round == 0)
                peak_after_drop = bench::peak_memory_mb();
        }
        // This is the sum of two medians, not the median of each round's sum: 900 ms and 300 ms
        // give 1,200 ms, and over 10,000 rows that is 120 µs per row.
        const double shown = median(drop_ms) + median(paint_ms);
        per_row.push_back({n, 1000.0 * shown / n});
        std::printf("Drop of the folder onto the table (%d rounds, fresh window each)\n", ROUNDS);
        std::printf("  folder search alone (collect_dropped_scripts): median %7.1f ms  min %7.1f "
                    "ms\n",
                    median(scan_ms), minimum(scan_ms));
        std::printf("  drop handled (search, scan, rows):             median %7.1f ms  min %7.1f "
                    "ms\n",
                    median(drop_ms), minimum(drop_ms));
        std::printf("  then pending events and a full window paint:   median %7.1f ms  min %7.1f "
                    "ms\n",
                    median(paint_ms), minimum(paint_ms));
        std::printf("  drop to painted window:                        median %7.1f ms  goal < "
                    "2000 ms for 10,000\n",
                    shown);
        std::printf("  per row, drop to painted window:               %7.1f us\n",
                    1000.0 * shown / n);
        // The goal is printed only for sizes of 10,000 or more.
        bench::print_comparison("  drop to painted window", shown, "the folder search alone",
                                median(scan_ms), "ms", ROUNDS,
                                n >= 10000 ? "< 2000 ms for 10,000" : "");
        std::printf("  peak memory: %.1f MB before the drops, %.1f MB after the first\n",
                    peak_before, peak_after_drop);
    }
    // The per-row line is printed only when there is more than one size to compare.
    if (per_row.size() > 1) {
        std::printf("\ncost per row, drop to painted window:");
        for (const auto& [size, us] : per_row)
            std::printf("  %d rows %.1f us", size, us);
        std::printf("  (flat is the goal)\n");
    }

    // A window with no autosave, for the comparison below.
    std::vector<double> build_empty_ms;
    // Each window is destroyed at the end of its iteration; only its construction is timed.
    for (int i = 0; i < ROUNDS; ++i) {
        t.start();
        auto empty = make_window();
        build_empty_ms.push_back(ms(t));
    }

    // The autosave of the largest tree, written from a window that holds its rows.
    auto w = make_window();
    show_and_settle(w.get());
    // The rows go straight into the model instead of through a drop; the event loop then runs once
    // before saving.
    table_of(w.get())->task_model()->add_files(
        collect_dropped_scripts({normalize_path(root)}, current_platform()).scripts);
    QApplication::processEvents();
    const QString file = autosave_path(*open_settings(), get_default_data_dir());
    std::vector<double> save_ms;
    // The file is removed before each of the five saves, so each one writes it anew.
    for (int i = 0; i < 5; ++i) {
        QFile::remove(file);
        t.start();
        w->save_tasks();
        save_ms.push_back(ms(t));
    }
    const qint64 file_size = QFileInfo(file).size();
    // The file is read back, and it must hold exactly the rows that were added.
    if (read_task_file(file).size() != n) {
        std::fprintf(stderr, "the autosave does not hold %d rows\n", n);
        return 1;
    }
    // The saving window is destroyed before the restoring windows are built, so only one window at
    // a time holds the rows.
    w.reset();
    QApplication::processEvents();

    // A new window that restores them while it is built, then load_tasks() alone.
    std::vector<double> build_full_ms, load_ms, load_paint_ms;
    for (int i = 0; i < ROUNDS; ++i) {
        t.start();
        // This constructor restores the rows from the autosave, so its time includes the restore;
        // the row count is checked right after.
        auto restored = make_window();
        build_full_ms.push_back(ms(t));
        if (table_of(restored.get())->model()->rowCount() != n) {
            std::fprintf(stderr, "the new window restored %d rows\n",
                         table_of(restored.get())->model()->rowCount());
            return 1;
        }
        show_and_settle(restored.get());
        // The task list is emptied and the event loop is run before load_tasks() is timed, so that
        // figure covers loading into an empty table.
        restored->findChild<TaskList*>(QStringLiteral("TaskList"))->clear();
        QApplication::processEvents();
        t.start();
        restored->load_tasks();
        load_ms.push_back(ms(t));
        load_paint_ms.push_back(settle_and_paint(restored.get()));
    }

    std::printf("\nAutosave of %d rows (%.1f KB)\n", n, double(file_size) / 1024.0);
    std::printf("  save_tasks():                                  median %7.1f ms  min %7.1f ms"
                "  goal < 200 ms\n",
                median(save_ms), minimum(save_ms));
    std::printf(
        "  new window that restores them (constructor):   median %7.1f ms  min %7.1f ms%s\n",
        median(build_full_ms), minimum(build_full_ms),
        plain ? "  (restored with the sheet, then cleared: not comparable)" : "");
    std::printf("    the same window with no autosave:            median %7.1f ms\n",
                median(build_empty_ms));
    // The cost of restoring is taken as the difference of the two medians, for example 450 ms
    // minus 300 ms giving 150 ms.
    std::printf("    restoring, the difference:                   median %7.1f ms"
                "  goal < 200 ms\n",
                median(build_full_ms) - median(build_empty_ms));
    std::printf("  load_tasks() into an emptied table:            median %7.1f ms  min %7.1f ms"
                "  goal < 200 ms\n",
                median(load_ms), minimum(load_ms));
    std::printf("    then pending events and a full window paint: median %7.1f ms\n",
                median(load_paint_ms));
    bench::print_comparison("  new window that restores them", median(build_full_ms),
                            "the same window with no autosave", median(build_empty_ms), "ms",
                            ROUNDS, "difference < 200 ms");
    // This peak covers every part of the run: the drops, the saves and the restores.
    std::printf("  peak memory at the end: %.1f MB\n", bench::peak_memory_mb());
    return 0;
}
