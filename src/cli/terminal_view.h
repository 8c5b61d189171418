#pragma once

#include "core/render/stage.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>
#include <cstdio>

class QTimer;

namespace morvane {

class BatchEstimate;

// `text` with each control character (a file name may hold ESC, OSC or line feeds) shown as
// '?', so that it can neither move the cursor nor break a line of a terminal.
QString printable_text(QString text);

// What a person watching `morvane-cli render` sees on standard error. On a terminal a live
// view redraws in place: one line per running task with its stage, and a bar over the batch
// with frames per second, the batch's time left and each task's, while each task's start and end
// scroll above it. Elsewhere (a pipe, a file) one plain line per task start and end, without
// control characters.
class TerminalView : public QObject {
    Q_OBJECT
public:
    TerminalView(std::FILE* out, bool live, QObject* parent = nullptr);
    ~TerminalView() override;
    Q_DISABLE_COPY_MOVE(TerminalView)

    // The time left of the tasks and of the batch, by row (the task's number less one); without
    // one no time left is shown.
    void set_estimate(const BatchEstimate* estimate) { estimate_ = estimate; }
    void batch_started(int tasks, long long frames);
    // `task` is 1-based.
    void task_started(int task, const QString& script, const QString& frames, int attempt);
    void task_stage(int task, const StageReport& stage);
    // `done` of `total` frames are settled (rendered, or given up with a failed task), of which
    // `rendered` were really rendered: the bar fills with the first and counts the second.
    void progress(long long done, long long total, long long rendered);
    // `script` is the file name; a non-empty `message` (why it failed) follows on the line.
    void task_finished(int task, const QString& script, const QString& status, long long frames,
                       double seconds, const QString& message = QString());
    // A line that stays (a notice, the summary).
    void line(const QString& text);
    // Clears the live part for good.
    void finish();

private:
    void schedule();
    void redraw();
    void write(const QString& text);
    QString bar_line() const;
    QString fit(const QString& text) const;

    std::FILE* out_;
    bool live_;
    int tasks_ = 0;
    long long done_ = 0;
    long long rendered_ = 0;
    long long total_ = 0;
    QElapsedTimer clock_;
    const BatchEstimate* estimate_ = nullptr;
    QMap<int, std::pair<QString, QString>> running_; // task -> script, stage
    QStringList pending_lines_;                      // lines that stay, not written yet
    int drawn_lines_ = 0;
    QTimer* timer_ = nullptr;
    QTimer* tick_ = nullptr; // keeps the clock and the time left going between reports
    bool finished_ = false;
};

} // namespace morvane
