// Previewing and renaming 10,000 files in one folder: the preview through the dialog, the
// worker against a plain loop of renames, and a whole run through the dialog.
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
#include <cstdio>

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
    report("rules only: find/replace with a group", ms(t));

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
    report("preview: find/replace with a group", ms(t));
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

    // Renaming: a plain loop of renames, then the worker over the same number of files.
    QTemporaryDir plain_dir;
    if (!make_files(plain_dir.path(), QStringLiteral("a_%1.exr")))
        return 1;
    t.start();
    for (int i = 0; i < N; ++i) {
        const QString n = QStringLiteral("%1.exr").arg(i, 5, 10, QChar(u'0'));
        QFile::rename(plain_dir.filePath(QStringLiteral("a_") + n),
                      plain_dir.filePath(QStringLiteral("b_") + n));
    }
    report("plain loop of QFile::rename", ms(t));

    QList<RenameTask> tasks;
    for (int i = 0; i < N; ++i) {
        const QString n = QStringLiteral("%1.exr").arg(i, 5, 10, QChar(u'0'));
        tasks.append({plain_dir.filePath(QStringLiteral("b_") + n),
                      plain_dir.filePath(QStringLiteral("c_") + n)});
    }
    {
        RenameWorker worker(tasks);
        t.start();
        worker.start();
        worker.wait();
        report("RenameWorker, free names", ms(t));
    }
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
    std::printf("(checksum %lld, boxes %d)\n", static_cast<long long>(total), silent.boxes);
    delete d;
    set_prompter(nullptr);
    return 0;
}
