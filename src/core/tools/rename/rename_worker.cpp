#include "core/tools/rename/rename_worker.h"

#include "core/platform/file_move.h"
#include "core/tools/rename/rename_rules.h"

#include <QDir>
#include <QFileInfo>

namespace morvane {

namespace {

// How often a refused move is retried under the next free name before giving up; only a
// folder that keeps filling up under our hands can use them all.
constexpr int MAX_ATTEMPTS = 100;

// Renames one file without overwriting anything; an empty text on success.
QString rename_one(const RenameTask& task) {
    if (task.destination.contains(QChar(0))) {
        // The system calls would cut the name at the null character and rename to another name.
        return invalid_name_error_text();
    }
    const QFileInfo wanted(task.destination);
    const QString folder = wanted.path();
    const QString name = wanted.fileName();
    QString destination = task.destination;
    MoveResult result;
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        if (path_taken(destination))
            destination = QDir(folder).filePath(next_name(folder, name));
        result = move_no_replace(task.source, destination);
        if (result.status != MoveResult::Exists)
            break;
        // Something took the name after the check: look for the next free one.
    }
    return result.status == MoveResult::Moved ? QString() : result.error;
}

} // namespace

RenameWorker::RenameWorker(QList<RenameTask> t, QObject* parent)
    : QThread(parent), tasks(std::move(t)) {}

void RenameWorker::cancel() {
    cancelled_.store(true);
}

void RenameWorker::run() {
    int successes = 0;
    int failures = 0;
    for (int index = 0; index < tasks.size(); ++index) {
        if (cancelled_.load())
            break;
        const QString error = rename_one(tasks[index]);
        if (error.isEmpty()) {
            ++successes;
            Q_EMIT sig_progress(index, 100);
        } else {
            ++failures;
            Q_EMIT sig_error(index, error);
        }
        Q_EMIT sig_finished(successes, failures);
    }
    Q_EMIT sig_done();
}

} // namespace morvane
