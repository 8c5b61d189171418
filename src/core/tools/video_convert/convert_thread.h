#pragma once

#include "core/tools/video_convert/convert_job.h"

#include <QList>
#include <QThread>
#include <atomic>

namespace morvane {

class DurationProbe;

// Converts its jobs one after another with ffmpeg on its own thread and reports each job's
// state, progress and output lines by signal; ends with sig_done.
class ConvertThread : public QThread {
    Q_OBJECT
public:
    explicit ConvertThread(QList<ConvertJob> jobs, QObject* parent = nullptr);
    // Aborts a run that is still going and waits for the thread.
    ~ConvertThread() override;

    // For the program's exit only: kills the running ffmpeg, removes the output it was
    // writing, skips the remaining jobs and signals nothing more. Safe from any thread.
    void abort();

    const QList<ConvertJob> jobs;

Q_SIGNALS:
    void sig_prog(int row, int percent);
    void sig_state(int row, ConvertState state);
    void sig_log(const QString& line);
    void sig_done();

protected:
    void run() override;

private:
    enum class PassEnd { Ok, Failed, NotFound, StartFailed, Aborted };

    void run_job(const QString& ffmpeg, const ConvertJob& job);
    // Runs one ffmpeg pass to its end; `probe` is given for the pass that reports progress.
    PassEnd run_pass(const QStringList& argv, int row, DurationProbe* probe, QString* error);

    std::atomic_bool abort_{false};
};

} // namespace morvane
