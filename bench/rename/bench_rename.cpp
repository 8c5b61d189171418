// Previewing and renaming 10,000 files in one folder: the preview through the dialog against the
// naming rules alone, the worker against a plain loop of renames (alternated round by round,
// medians compared), and a whole run through the dialog.
//
//   bench_rename [rounds]    5 unless given
#include "common/bench_util.h"
#include "core/tools/rename/rename_rules.h"
#include "core/tools/rename/rename_worker.h"
#include "gui/tools/rename/rename_dialog.h"
#include "gui/ui/prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace morvane;

namespace {

constexpr int N = 10000;

// Answers the dialog's boxes without showing them.
class SilentPrompter : public Prompter {
public:
    int boxes = 0;
    void information(QWidget*, const QString&, const QString&) override { ++boxes; }
};

bool make_files(const QString& dir, const QString& pattern) {
    for (int i = 0; i < N; ++i) {
        QFile f(QDir(dir).filePath(pattern.arg(i, 5, 10, QChar(u'0'))));
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

void report(const char* what, double millis) {
    std::printf("%-52s %9.1f ms  %9.0f files/s\n", what, millis, N / (millis / 1000.0));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    SilentPrompter silent;
    set_prompter(&silent);
    QTemporaryDir tmp;
    if (!tmp.isValid() || !make_files(tmp.path(), QStringLiteral("shot_%1_v001.exr")))
        return 1;
    std::printf("%d files in %s\n", N, qPrintable(tmp.path()));
    QElapsedTimer t;

    // Rules alone, without a table.
    RenameRule rule;
    rule.find = QStringLiteral("_v(\\d+)");
    rule.replace = QStringLiteral("_ver\\1");
    t.start();
    const NameBuilder builder(rule);
    qsizetype total = 0;
    for (int i = 0; i < N; ++i)
        total += builder.build(tmp.filePath(QStringLiteral("shot_%1_v001.exr").arg(i)), i)->size();
    const double rules_ms = ms(t);
    report("rules only: find/replace with a group", rules_ms);

    // The dialog, shown on the offscreen screen so the view takes its share.
    auto* d = new RenameDialog;
    d->show();
    t.start();
    d->add_paths({tmp.path()});
    report("dialog: adding the folder", ms(t));
    QApplication::processEvents();

    t.start();
    d->findChild<QLineEdit*>(QStringLiteral("FindEdit"))
        ->setText(rule.find); // a valid pattern previews once
    report("preview: find only (empty replacement)", ms(t));
    t.start();
    d->findChild<QLineEdit*>(QStringLiteral("ReplaceEdit"))->setText(rule.replace);
    const double preview_ms = ms(t);
    report("preview: find/replace with a group", preview_ms);
    auto* mode = d->findChild<QComboBox*>(QStringLiteral("RenameModeCombo"));
    mode->setCurrentIndex(1);
    t.start();
    d->findChild<QLineEdit*>(QStringLiteral("PrefixEdit"))->setText(QStringLiteral("p_"));
    report("preview: prefix", ms(t));
    t.start();
    mode->setCurrentIndex(2);
    report("preview: numbering", ms(t));
    t.start();
    // "预览": nothing changes, every cell already holds its text.
    d->findChild<QPushButton*>(QStringLiteral("PreviewButton"))->click();
    report("preview: again, unchanged", ms(t));
    QApplication::processEvents();

    // Renaming: a plain loop of renames against the worker over the same number of files, in
    // turns; each round renames the files the other left.
    QTemporaryDir plain_dir;
    const auto name = [&](int which, int i) {
        return plain_dir.filePath(
            QStringLiteral("s%1_%2.exr").arg(which).arg(i, 5, 10, QChar(u'0')));
    };
    if (!make_files(plain_dir.path(), QStringLiteral("s0_%1.exr")))
        return 1;
    int set = 0;
    QList<RenameTask> tasks;
    const auto [loop_ms, worker_ms] = bench::interleave(
        rounds,
        [&] {
            t.start();
            for (int i = 0; i < N; ++i)
                QFile::rename(name(set, i), name(set + 1, i));
            ++set;
            return ms(t);
        },
        [&] {
            tasks.clear();
            for (int i = 0; i < N; ++i)
                tasks.append({name(set, i), name(set + 1, i)});
            ++set;
            RenameWorker worker(tasks);
            t.start();
            worker.start();
            worker.wait();
            return ms(t);
        });
    report("plain loop of QFile::rename (median)", loop_ms.mid());
    report("RenameWorker, free names (median)", worker_ms.mid());
    for (RenameTask& task : tasks) {
        task.source = task.destination;
    }
    {
        RenameWorker worker(tasks); // every name taken by the file itself: each gets "(1)"
        t.start();
        worker.start();
        worker.wait();
        report("RenameWorker, names taken (\"(1)\" variants)", ms(t));
    }

    // A whole run through the dialog, reports included, until its end is handled.
    t.start();
    d->start_rename();
    while (d->is_running())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    report("dialog run: numbering, until the end is reported", ms(t));
    bench::print_comparison("preview: find/replace with a group", preview_ms,
                            "rules only, no table", rules_ms, "ms", 1);
    bench::print_comparison("RenameWorker, free names", worker_ms.mid(),
                            "plain loop of QFile::rename", loop_ms.mid(), "ms", rounds);
    std::printf("(checksum %lld, boxes %d)\n", static_cast<long long>(total), silent.boxes);
    delete d;
    set_prompter(nullptr);
    return 0;
}
