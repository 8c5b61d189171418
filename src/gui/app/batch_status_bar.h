#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QStatusBar>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

namespace morvane {

// The main window's status bar: the notice and author labels, the CPU and memory meters, and
// the batch's bar with its frame count, the stage of a one-task batch and the batch's result.
// A chatty render reports hundreds of stages a second: the newest per task is kept and painted
// a moment later, so that the window never falls behind its reports.
class BatchStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit BatchStatusBar(QWidget* parent = nullptr);
    ~BatchStatusBar() override;

    // A new batch: an empty bar over its `total` frames.
    void begin(long long total);
    // No batch: an empty percentage bar.
    void reset();
    // The stage of task `row` (0-based), painted soon; `on_bar` also shows it on the bar.
    void report_stage(int row, const QString& stage, bool on_bar);
    // `done` frames settled, `rendered` of them really rendered; painted soon, or now.
    void report_count(long long done, long long rendered, bool now = false);
    // The batch's total changed: tasks joined it or left it.
    void set_total(long long total);
    // While paused the bar's message says so, in place of the tasks' stages.
    void show_paused(bool paused);
    // A message that the tasks' stages do not cover for `ms` milliseconds.
    void tell(const QString& text, int ms = 6000);
    // Paints what was reported since the last paint.
    void paint();
    // A stop: the reports not painted are dropped and the bar says so.
    void show_cancelled();
    // The batch's end: its result on the bar and the notice label, the reasons in the bar's tip.
    void show_finished(const QString& finish, double seconds, int failed, const QString& failures);
    // The batch's time left and finish ("剩余 4:10 · 约 05:42 完成"); empty hides it.
    void show_time_left(const QString& text);
    // Samples CPU and memory load into the two meters.
    void update_sys();

private:
    // Sets the bar's text from `format`, its "%v" the frames really rendered (the bar itself
    // also fills for the frames of tasks that ended without them).
    void set_bar_format(const QString& format);
    void schedule();

    class Meters;
    std::unique_ptr<Meters> meters_;
    QLabel* notice_ = nullptr;
    QString notice_text_;
    QProgressBar* cpu_bar_ = nullptr;
    QProgressBar* mem_bar_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* time_left_ = nullptr;
    QTimer* paint_timer_ = nullptr;
    QString bar_format_;
    QHash<int, std::pair<QString, bool>> pending_stages_;
    long long done_ = 0;
    long long rendered_ = 0;
    bool stopped_ = false;
    bool paused_ = false;
    QDeadlineTimer told_; // a told message stays until then
};

} // namespace morvane
