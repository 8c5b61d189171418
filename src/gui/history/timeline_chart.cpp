/*
 * Draws a batch's timeline. set_data stores the Timeline and fixes the axis ends t0_ and t1_ in
 * milliseconds. The geometry helpers (plot, lane_height, x_of, bar_rect) derive every position
 * from those ends and the widget's current size, so painting, hit testing and tooltips agree.
 * bar_at finds a bar from bar_rect and tip_at turns it into text. paintEvent draws the panel, a
 * time axis with ticks on whole local seconds, lane labels and verdict-coloured bars; until the
 * data has bars it draws only the empty-panel message.
 */
#include "gui/history/timeline_chart.h"

#include "core/tasks/format_duration.h"
#include "gui/history/history_texts.h"

#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace morvane {

TimelineChart::TimelineChart(QWidget* parent) : HistoryChart(parent) {
    setMinimumHeight(80);
}

void TimelineChart::set_data(const Timeline& timeline) {
    data_ = timeline;
    // An invalid start puts the axis at 0, and an invalid end collapses onto the start before the
    // one-second minimum widens it.
    t0_ = data_.start.isValid() ? data_.start.toMSecsSinceEpoch() : 0;
    t1_ = data_.end.isValid() ? data_.end.toMSecsSinceEpoch() : t0_;
    // A picture of one instant still has a width: a second at least.
    t1_ = std::max(t1_, t0_ + 1000);
    // Each lane asks for MIN_LANE pixels, so twenty lanes need 20*6+24+8 = 152. Past eight lanes
    // the widget outgrows 80 and a surrounding scroll area scrolls instead of squeezing lanes.
    setMinimumHeight(std::max<int>(80, int(data_.lanes.size()) * MIN_LANE + AXIS_HEIGHT + 8));
    update();
}

// Room is left for lane names on the left, 12 px on the right, 4 px above and the axis below. The
// 10 px floor keeps later divisions by the plot's size finite on a tiny widget.
QRectF TimelineChart::plot() const {
    return QRectF(LABEL_WIDTH, 4, std::max(10, width() - LABEL_WIDTH - 12),
                  std::max(10, height() - AXIS_HEIGHT - 4));
}

double TimelineChart::lane_height() const {
    if (data_.lanes.isEmpty())
        return MAX_LANE;
    // Lanes share the plot height evenly within the clamp. A 200 px plot with 40 lanes gives 5,
    // raised to 6, so the lanes run past the plot bottom; 2 lanes give 100, cut to 26.
    return std::clamp(plot().height() / double(data_.lanes.size()), double(MIN_LANE),
                      double(MAX_LANE));
}

double TimelineChart::x_of(const QDateTime& t) const {
    const QRectF r = plot();
    // A linear map; t1_ - t0_ is at least 1000, so there is no division by zero, and times outside
    // the axis fall outside the plot.
    return r.left() + double(t.toMSecsSinceEpoch() - t0_) / double(t1_ - t0_) * r.width();
}

QRectF TimelineChart::bar_rect(int i) const {
    const TimelineBar& b = data_.bars[i];
    const double h = lane_height();
    const double x0 = x_of(b.start);
    // Even a zero-length attempt gets a one-pixel bar.
    const double x1 = std::max(x0 + 1.0, x_of(b.end));
    // The bar is inset from its lane by 2 px when the lane is at least 10 px tall, so a 26 px lane
    // gives a bar 22 px high starting 2 px down.
    const double gap = h >= 10 ? 2.0 : 0.5;
    return QRectF(x0, plot().top() + b.lane * h + gap, x1 - x0, h - 2 * gap);
}

int TimelineChart::bar_at(const QPoint& pos) const {
    int best = -1;
    double best_distance = 4.0; // a bar a pixel wide is found a few pixels off
    for (int i = 0; i < data_.bars.size(); ++i) {
        const QRectF r = bar_rect(i);
        if (pos.y() < r.top() || pos.y() > r.bottom())
            continue;
        const double d = pos.x() < r.left() ? r.left() - pos.x()
                                            : (pos.x() > r.right() ? pos.x() - r.right() : 0);
        // Strict < keeps the nearest bar within 4 px. The d == 0 clause lets a later bar
        // containing the point replace an earlier one that also contains it, so among overlapping
        // bars the last drawn, which is on top, wins.
        if (d < best_distance || (d == 0 && best_distance == 0)) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

QString TimelineChart::tip_at(const QPoint& pos) const {
    const int i = bar_at(pos);
    if (i < 0)
        return QString();
    const TimelineBar& b = data_.bars[i];
    // A retried attempt shows its error text; any other shows its verdict and reason, cut to 200
    // characters.
    QString result = b.retried ? tr("重试前的尝试") : verdict_text(b.verdict);
    const QString why = b.retried ? b.error : reason_text(b.reason);
    if (!why.isEmpty())
        result = tr("%1（%2）").arg(result, why.left(200));
    return tr("任务%1 · %2\n帧：%3-%4\n结果：%5\n开始：%6\n用时：%7")
        .arg(QString::number(b.number), QFileInfo(b.script).fileName(), QString::number(b.first),
             QString::number(b.last), result, time_text(b.start),
             format_duration(b.start.msecsTo(b.end) / 1000.0));
}

void TimelineChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (data_.bars.isEmpty()) {
        paint_panel(p, tr("这一批没有记录开始时间的任务"));
        return;
    }
    paint_panel(p);
    const QRectF r = plot();
    const double h = lane_height();
    // Time axis: a step that leaves room for its labels, on whole local seconds.
    static const int steps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    // The step is the smallest one whose gap is at least 90 px, else a day. For a 600 px plot
    // spanning an hour, px_per_s is about 0.167: 300 s gives 50 px, and 600 s gives 100 px, so the
    // step is 600.
    const double px_per_s = r.width() / (double(t1_ - t0_) / 1000.0);
    int step = steps[std::size(steps) - 1];
    for (int s : steps) {
        if (s * px_per_s >= 90) {
            step = s;
            break;
        }
    }
    const qint64 offset = qint64(data_.start.toLocalTime().offsetFromUtc()) * 1000;
    const qint64 step_ms = qint64(step) * 1000;
    // The local offset is added before rounding down and removed after, so ticks fall on whole
    // local steps. With a +8 h offset and a 3 h step, ticks land at local 00:00, 03:00 rather than
    // on UTC multiples. A tick rounded to before t0_ moves one step on.
    qint64 tick = ((t0_ + offset) / step_ms) * step_ms - offset;
    if (tick < t0_)
        tick += step_ms;
    const QString format = step < 60 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    // Grid lines stop at the last lane or the plot bottom, whichever is higher, and the labels sit
    // just below.
    const double lanes_bottom = std::min(r.bottom(), r.top() + h * double(data_.lanes.size()));
    for (; tick <= t1_; tick += step_ms) {
        const double x = r.left() + double(tick - t0_) / double(t1_ - t0_) * r.width();
        p.setPen(grid_colour());
        p.drawLine(QPointF(x, r.top()), QPointF(x, lanes_bottom));
        p.setPen(dim_colour());
        p.drawText(QRectF(x - 45, lanes_bottom + 4, 90, AXIS_HEIGHT - 6), Qt::AlignHCenter,
                   QDateTime::fromMSecsSinceEpoch(tick).toLocalTime().toString(format));
    }
    // Lane labels, each node named once over its lanes.
    p.setPen(text_colour());
    for (int lane = 0; lane < data_.lanes.size(); ++lane) {
        // Consecutive lanes of the same named node are labelled once, at the first; unnamed lanes
        // are each labelled with their worker number.
        if (lane > 0 && data_.lanes[lane] == data_.lanes[lane - 1] && !data_.lanes[lane].isEmpty())
            continue;
        // With 6 px lanes, ceil(14/6) = 3, so every third lane is labelled and 14 px labels do not
        // overlap.
        if (h < 10 && lane % int(std::ceil(14 / h)) != 0)
            continue; // thin lanes: a label every few lanes
        const QString name =
            data_.lanes[lane].isEmpty() ? tr("工作 %1").arg(lane + 1) : data_.lanes[lane];
        p.drawText(QRectF(4, r.top() + lane * h, LABEL_WIDTH - 10, std::max(h, 14.0)),
                   Qt::AlignVCenter | Qt::AlignRight,
                   p.fontMetrics().elidedText(name, Qt::ElideMiddle, LABEL_WIDTH - 10));
    }
    // Bars: plain fills; a dark edge only when they are wide enough to need telling apart.
    for (int i = 0; i < data_.bars.size(); ++i) {
        const TimelineBar& b = data_.bars[i];
        const QRectF rect = bar_rect(i);
        p.fillRect(rect, verdict_colour(b.verdict, b.retried));
        // An edge in the panel colour separates neighbouring bars only when a bar is at least 4 px
        // wide and 6 px tall.
        if (rect.width() >= 4 && rect.height() >= 6) {
            p.setPen(panel_colour());
            p.drawRect(rect);
        }
    }
}

} // namespace morvane
