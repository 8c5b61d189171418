#pragma once

#include <QList>
#include <QString>
#include <QThread>
#include <atomic>

namespace morvane {

// One rename: full source path and full destination path.
struct RenameTask {
    QString source;
    QString destination;
};

// Performs a list of renames on its own thread, never replacing an existing file: a taken
// destination gives way to the first free "(i)" variant of its name.
class RenameWorker : public QThread {
    Q_OBJECT
public:
    explicit RenameWorker(QList<RenameTask> tasks, QObject* parent = nullptr);

    // Asks the worker to stop before its next task; the task in progress is finished.
    void cancel();

    const QList<RenameTask> tasks;

Q_SIGNALS:
    void sig_progress(int index, int percent);
    void sig_finished(int successes, int failures);
    void sig_error(int index, const QString& error);
    void sig_done();

protected:
    void run() override;

private:
    std::atomic<bool> cancelled_{false};
};

} // namespace morvane
