#include "gui/app/batch_status_bar.h"

#include "core/platform/system_metrics.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <utility>

namespace morvane {

namespace {

// The texts are made when shown, in the language installed by then.
QString frames_format() {
    return QCoreApplication::translate("morvane::BatchStatusBar", "%v/%m 帧 (%p%)");
}

QString paused_text() {
    return QCoreApplication::translate("morvane::BatchStatusBar",
                                       "已暂停 · 正在渲染的任务继续，新任务暂不开始");
}

QProgressBar* make_bar(QWidget* parent, const char* name, const QString& format, int width) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 100);
    if (!format.isEmpty())
        bar->setFormat(format);
    bar->setFixedWidth(width);
    // Nothing shows until the first value arrives.
    bar->setValue(-1);
    bar->setTextVisible(true);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #c0c0c0; border-radius: "
                                      "4px; text-align: center; }"
                                      "QProgressBar::chunk { background: #0078d4; }"));
    return bar;
}

} // namespace

class BatchStatusBar::Meters {
public:
    CpuLoadMeter cpu;
};

BatchStatusBar::BatchStatusBar(QWidget* parent)
    : QStatusBar(parent), meters_(std::make_unique<Meters>()) {
    notice_ = new QLabel(tr("微信公众号：Ostrevan · 淘宝店铺：Ostrevan"), this);
    notice_->setObjectName(QStringLiteral("AdLabel"));
    notice_->setStyleSheet(QStringLiteral("color:#555555;"));
    notice_text_ = notice_->text();
    auto* author = new QLabel(tr("Author：Pellandry"), this);
    author->setObjectName(QStringLiteral("AuthorLabel"));
    author->setStyleSheet(QStringLiteral("color:#777777; margin-left:12px;"));
    cpu_bar_ = make_bar(this, "CpuBar", QStringLiteral("CPU %p%"), 120);
    mem_bar_ = make_bar(this, "MemBar", QStringLiteral("MEM %p%"), 120);
    progress_ = make_bar(this, "BatchProgress", QString(), 260);
    time_left_ = new QLabel(this);
    time_left_->setObjectName(QStringLiteral("TimeLeft"));
    time_left_->hide();
    addWidget(notice_);
    addWidget(author);
    addPermanentWidget(cpu_bar_);
    addPermanentWidget(mem_bar_);
    addPermanentWidget(time_left_);
    addPermanentWidget(progress_);
    paint_timer_ = new QTimer(this);
    paint_timer_->setSingleShot(true);
    paint_timer_->setInterval(40);
    connect(paint_timer_, &QTimer::timeout, this, &BatchStatusBar::paint);
    // A told message that has run out gives the place back to the pause's.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (text.isEmpty() && paused_)
            showMessage(paused_text());
    });
}

BatchStatusBar::~BatchStatusBar() = default;

void BatchStatusBar::update_sys() {
    cpu_bar_->setValue(int(meters_->cpu.read()));
    if (const auto mem = memory_percent())
        mem_bar_->setValue(int(*mem));
}

void BatchStatusBar::show_time_left(const QString& text) {
    if (time_left_->text() != text)
        time_left_->setText(text);
    time_left_->setVisible(!text.isEmpty());
}

void BatchStatusBar::begin(long long total) {
    pending_stages_.clear();
    stopped_ = false;
    done_ = 0;
    rendered_ = 0;
    progress_->setRange(0, int(std::min<long long>(total, INT_MAX)));
    progress_->setValue(0);
    set_bar_format(frames_format());
    progress_->setToolTip(QString());
}

void BatchStatusBar::reset() {
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%p%"));
}

void BatchStatusBar::report_stage(int row, const QString& stage, bool on_bar) {
    pending_stages_.insert(row, {stage, on_bar});
    schedule();
}

void BatchStatusBar::report_count(long long done, long long rendered, bool now) {
    // Frames given up with a failed task: the count rendered so far shows before the jump.
    if (done - rendered > done_ - rendered_)
        paint();
    done_ = done;
    rendered_ = rendered;
    if (!now) {
        // The bar follows the count on the next paint.
        schedule();
        return;
    }
    // The fill-up shows at once; the text still counts only what was rendered.
    progress_->setValue(int(std::min<long long>(done_, progress_->maximum())));
    set_bar_format(bar_format_);
}

void BatchStatusBar::set_total(long long total) {
    const int max = int(std::clamp<long long>(total, 0, INT_MAX));
    if (stopped_ || max == progress_->maximum())
        return;
    progress_->setMaximum(max);
    paint();
}

void BatchStatusBar::show_paused(bool paused) {
    if (paused == paused_)
        return;
    paused_ = paused;
    if (!told_.hasExpired())
        return;
    if (paused)
        showMessage(paused_text());
    else
        clearMessage();
}

void BatchStatusBar::tell(const QString& text, int ms) {
    told_.setRemainingTime(ms);
    showMessage(text, ms);
}

void BatchStatusBar::schedule() {
    if (!paint_timer_->isActive())
        paint_timer_->start();
}

void BatchStatusBar::paint() {
    paint_timer_->stop();
    if (stopped_)
        return;
    const auto stages = std::exchange(pending_stages_, {});
    for (auto it = stages.constBegin(); it != stages.constEnd(); ++it) {
        const auto& [stage, on_bar] = it.value();
        if (!paused_ && told_.hasExpired())
            showMessage(tr("任务%1：%2").arg(it.key() + 1).arg(stage), 1500);
        if (on_bar)
            set_bar_format(tr("%1 · %v/%m 帧 (%p%)").arg(stage));
    }
    // A count above the bar's maximum has passed it: the bar stays at its maximum, as it would
    // have shown every frame.
    const int shown = int(std::min<long long>(done_, progress_->maximum()));
    if (progress_->value() != shown)
        progress_->setValue(shown);
    set_bar_format(bar_format_);
}

void BatchStatusBar::set_bar_format(const QString& format) {
    bar_format_ = format;
    // Until a task ends without its frames, the bar's own value is the count rendered.
    const long long rendered = std::min<long long>(rendered_, progress_->maximum());
    progress_->setFormat(
        rendered >= progress_->value()
            ? format
            : QString(format).replace(QStringLiteral("%v"), QString::number(rendered)));
}

void BatchStatusBar::show_cancelled() {
    // After a stop the bar stays at the 0 it sets, whatever reports were still queued.
    stopped_ = true;
    pending_stages_.clear();
    paint_timer_->stop();
    notice_->setText(tr("渲染被用户取消"));
    progress_->setValue(0);
    progress_->setFormat(tr("已取消"));
    progress_->setToolTip(QString());
}

void BatchStatusBar::show_finished(const QString& finish, double seconds, int failed,
                                   const QString& failures) {
    notice_->setText(tr("%1，用时 %2 秒").arg(finish).arg(seconds, 0, 'f', 1));
    QTimer::singleShot(10000, this, [this] { notice_->setText(notice_text_); });
    // The bar keeps the batch's result, not the last task's stage, until the next start; the
    // reasons of the failures are in its tip.
    clearMessage();
    set_bar_format(failed > 0 ? tr("%1 · %2 个失败 · %v/%m 帧").arg(finish).arg(failed)
                              : tr("%1 · %v/%m 帧").arg(finish));
    progress_->setToolTip(failures.isEmpty() ? finish : tr("%1，%2").arg(finish, failures));
}

} // namespace morvane
