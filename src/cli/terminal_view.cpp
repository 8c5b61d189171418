/*
 * Shows a batch's progress on a stream in one of two modes. When not live, each line is written at
 * once with its control characters replaced. When live, lines wait in a queue, and a single-shot
 * timer redraws at most once every 100 ms. Each redraw moves the cursor back over the block drawn
 * last time, clears it, and prints the queued lines. It then prints one line per running task and
 * the progress bar. A one-second tick keeps the clock moving, and finish (also called by the
 * destructor) prints the bar a last time and switches to plain writes.
 */
#include "cli/terminal_view.h"

#include "core/batch/batch_estimate.h"
#include "core/platform/console.h"
#include "core/tasks/format_duration.h"

#include <QTimer>
#include <algorithm>

namespace morvane {

namespace {

constexpr int REDRAW_MS = 100;
constexpr int TICK_MS = 1000;
constexpr int BAR_WIDTH = 24;

// Columns a text takes: wide (CJK) characters count two.
int columns(QChar c) {
    // Every code point from U+1100 up counts as two columns, wide or not.
    return c.unicode() >= 0x1100 ? 2 : 1;
}

} // namespace

QString printable_text(QString text) {
    for (QChar& c : text) {
        // C0 controls, DEL and C1 controls become '?'. The check looks at each UTF-16 unit, so
        // surrogate pairs pass through unchanged.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f ||
            (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            c = u'?';
    }
    return text;
}

TerminalView::TerminalView(std::FILE* out, bool live, QObject* parent)
    : QObject(parent), out_(out), live_(live) {
    clock_.start();
    if (live_)
        enable_terminal_sequences(out);
}

TerminalView::~TerminalView() {
    finish();
}

void TerminalView::batch_started(int tasks, long long frames) {
    tasks_ = tasks;
    total_ = frames;
    clock_.restart();
    // %n picks the plural form from the task count.
    line(tr("共 %n 个任务，%1 帧", nullptr, tasks).arg(frames));
    // The tick is made once, so a second batch_started does not start another timer.
    if (live_ && !tick_) {
        // Nothing may be reported for a while (a licence wait, a slow load): the clock and
        // the time left still move.
        tick_ = new QTimer(this);
        tick_->setInterval(TICK_MS);
        // The tick redraws only while a task runs; an idle view stays as it is.
        connect(tick_, &QTimer::timeout, this, [this] {
            if (!running_.isEmpty())
                schedule();
        });
        tick_->start();
    }
}

void TerminalView::task_started(int task, const QString& script, const QString& frames,
                                int attempt) {
    running_[task] = {printable_text(script), QString()};
    const QString head = QStringLiteral("[%1/%2]").arg(task).arg(tasks_);
    // The attempt number counts the first run, so attempt 2 is shown as retry 1.
    line(attempt > 1 ? tr("%1 重试 %2 %3 帧 %4")
                           .arg(head, QString::number(attempt - 1), printable_text(script), frames)
                     : tr("%1 开始 %2 %3").arg(head, printable_text(script), frames));
}

void TerminalView::task_stage(int task, const StageReport& stage) {
    const auto it = running_.find(task);
    // A stage that arrives after its task has finished is dropped, so the finished task does not
    // reappear.
    if (it == running_.end())
        return;
    it->second = stage_text(stage);
    schedule();
}

void TerminalView::progress(long long done, long long total, long long rendered) {
    done_ = done;
    // Rendered frames are never shown as more than the settled ones.
    rendered_ = std::min(rendered, done);
    total_ = total;
    schedule();
}

void TerminalView::task_finished(int task, const QString& script, const QString& status,
                                 long long frames, double seconds, const QString& message) {
    running_.remove(task);
    // The count is shown whole: a frame count beyond an int's range never happens.
    QString text = tr("[%1/%2] %3 %4 %n 帧 %5s", nullptr, int(frames))
                       .arg(QString::number(task), QString::number(tasks_), status,
                            printable_text(script), QString::number(seconds, 'f', 1));
    if (!message.isEmpty())
        text += QStringLiteral(" · ") + message;
    line(text);
}

void TerminalView::line(const QString& text) {
    // After finish, or on a stream that is not live, lines are written directly, with no queue and
    // no redraw.
    if (finished_ || !live_) {
        write(printable_text(text) + u'\n');
        return;
    }
    pending_lines_.append(printable_text(text));
    schedule();
}

void TerminalView::finish() {
    if (finished_)
        return;
    // Clearing the running tasks makes this redraw print only the queued lines; the bar is then
    // written once below them and left in place.
    if (live_) {
        running_.clear();
        redraw();
        // The bar stays as the last word on the batch.
        write(fit(bar_line()) + u'\n');
    }
    if (tick_)
        tick_->stop();
    // finished_ is set only after the final redraw, because redraw does nothing once it is set.
    finished_ = true;
}

void TerminalView::schedule() {
    if (!live_ || finished_)
        return;
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        timer_->setInterval(REDRAW_MS);
        connect(timer_, &QTimer::timeout, this, &TerminalView::redraw);
    }
    // A running timer is not restarted, so a steady flow of reports cannot delay the redraw
    // forever.
    if (!timer_->isActive())
        timer_->start();
}

void TerminalView::redraw() {
    if (!live_ || finished_)
        return;
    QString text;
    // Back to the first line drawn last time, and everything below it cleared.
    if (drawn_lines_ > 0)
        text += QStringLiteral("\x1b[%1A").arg(drawn_lines_);
    text += QStringLiteral("\r\x1b[J");
    for (const QString& l : std::exchange(pending_lines_, {}))
        text += l + u'\n';
    // Only the task lines and the bar are counted, because the queued lines stay on screen and
    // must not be erased next time.
    drawn_lines_ = 0;
    for (auto it = running_.constBegin(); it != running_.constEnd(); ++it) {
        QString task = tr("  任务%1 %2  %3")
                           .arg(QString::number(it.key()), it.value().first, it.value().second);
        // The estimate is indexed by 0-based row, while tasks are keyed 1-based.
        if (const auto left = estimate_ ? estimate_->task_left(it.key() - 1) : std::nullopt)
            task += QStringLiteral(" · ") + tr("剩余 %1").arg(format_clock(*left));
        text += fit(task) + u'\n';
        ++drawn_lines_;
    }
    if (!running_.isEmpty()) {
        text += fit(bar_line()) + u'\n';
        ++drawn_lines_;
    }
    write(text);
}

QString TerminalView::bar_line() const {
    // For example, 32 of 80 frames gives a share of 0.4. Then 0.4 × 24 + 0.5 = 10.1, so 10 cells
    // are filled and 40% is shown.
    const double share = total_ > 0 ? std::min(1.0, double(done_) / double(total_)) : 0.0;
    const int filled = int(share * BAR_WIDTH + 0.5);
    const double seconds = clock_.elapsed() / 1000.0;
    // The rate counts only frames that were really rendered, not the ones given up.
    const double rate = seconds > 0 ? rendered_ / seconds : 0.0;
    QStringList parts{tr("[%1%2] %3/%4 帧 %5%")
                          .arg(QString(filled, u'#'), QString(BAR_WIDTH - filled, u'.'),
                               QString::number(rendered_), QString::number(total_),
                               QString::number(int(share * 100))),
                      tr("%1 帧/秒").arg(rate, 0, 'f', 1)};
    // The time left is shown only while frames are still unsettled.
    if (const auto left = estimate_ ? estimate_->batch_left() : std::nullopt;
        left && done_ < total_)
        parts.append(tr("剩余 %1").arg(format_clock(*left)));
    parts.append(tr("用时 %1").arg(format_clock(seconds)));
    return parts.join(QStringLiteral(" · "));
}

QString TerminalView::fit(const QString& text) const {
    // The width is at least 20, less one column. On an 80-column terminal, text is cut when it
    // would pass 79 columns. The character before the one that overflows is also dropped, to make
    // room for the ellipsis.
    const int width = std::max(20, terminal_width(out_)) - 1;
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        used += columns(text[i]);
        if (used > width)
            return text.left(std::max<qsizetype>(0, i - 1)) + u'…';
    }
    return text;
}

void TerminalView::write(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out_);
    // Every write is flushed, so each redraw reaches the terminal whole and at once.
    std::fflush(out_);
}

} // namespace morvane
