#include "gui/history/frame_times_chart.h"

#include "gui/history/history_texts.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

const QColor BAR(0xAE, 0xD5, 0x81);     // a done row's green
const QColor SLOW(0xFF, 0xB7, 0x4D);    // highlighted
const QColor MISSING(0xEF, 0x53, 0x50); // marked under the axis
const QColor UNKNOWN(0x64, 0x74, 0x8b); // reported, time not known

} // namespace

FrameTimesChart::FrameTimesChart(QWidget* parent) : HistoryChart(parent) {
    setMinimumHeight(140);
}

void FrameTimesChart::set_data(const FrameTimes& times) {
    data_ = times;
    if (data_.first <= data_.last) {
        lo_ = data_.first;
        hi_ = data_.last;
    } else if (!data_.frames.isEmpty()) {
        lo_ = data_.frames.front().number;
        hi_ = data_.frames.back().number;
    } else {
        lo_ = 0;
        hi_ = -1;
    }
    update();
}

QRectF FrameTimesChart::plot() const {
    return QRectF(LEFT, TOP, std::max(10, width() - LEFT - 12),
                  std::max(10, height() - TOP - BOTTOM));
}

int FrameTimesChart::column_count() const {
    const long long frames = (long long)hi_ - lo_ + 1;
    return int(std::max<long long>(0, std::min<long long>(frames, (long long)plot().width())));
}

QList<FrameTimesChart::Column> FrameTimesChart::columns(int count) const {
    const long long frames = (long long)hi_ - lo_ + 1;
    QList<Column> out;
    if (frames <= 0 || count <= 0)
        return out;
    count = int(std::min<long long>(count, frames));
    out.resize(count);
    // Column c holds frames [lo + c*frames/count, lo + (c+1)*frames/count).
    auto column_of = [&](long long frame) {
        return int(std::clamp<long long>((frame - lo_) * count / frames, 0, count - 1));
    };
    for (int c = 0; c < count; ++c) {
        out[c].first = int(lo_ + (long long)c * frames / count);
        out[c].last = int(lo_ + (long long)(c + 1) * frames / count - 1);
    }
    for (const FrameTime& f : data_.frames) {
        if (f.number < lo_ || f.number > hi_)
            continue;
        Column& col = out[column_of(f.number)];
        ++col.reported;
        if (f.seconds && *f.seconds > col.longest) {
            col.longest = *f.seconds;
            col.from_nuke = f.from_nuke;
        }
        col.slow = col.slow || f.slow;
    }
    for (const FrameSpan& s : data_.missing) {
        const int a = column_of(s.first);
        const int b = column_of(s.last);
        for (int c = a; c <= b; ++c) {
            const long long from = std::max<long long>(s.first, out[c].first);
            const long long to = std::min<long long>(s.last, out[c].last);
            out[c].missing += std::max<long long>(0, to - from + 1);
        }
    }
    return out;
}

double FrameTimesChart::axis_max() const {
    double longest = 0.0;
    for (const FrameTime& f : data_.frames) {
        if (f.seconds)
            longest = std::max(longest, *f.seconds);
    }
    if (longest <= 0.0)
        return 1.0;
    const double step = nice_step(longest / 4.0);
    return std::ceil(longest / step) * step;
}

QString FrameTimesChart::tip_at(const QPoint& pos) const {
    const QRectF r = plot();
    const int count = column_count();
    if (count <= 0 || pos.x() < r.left() || pos.x() >= r.right() || pos.y() < r.top() ||
        pos.y() > r.bottom() + BOTTOM)
        return QString();
    const int c = std::clamp(int((pos.x() - r.left()) / r.width() * count), 0, count - 1);
    const Column col = columns(count).value(c);
    const auto seconds = [](double s) { return QString::number(s, 'f', s < 10 ? 2 : 1); };
    if (col.first == col.last) {
        if (col.missing > 0)
            return tr("帧 %1：缺失（从未报告）").arg(col.first);
        if (col.longest < 0)
            return tr("帧 %1：已报告，用时不详（这次尝试的第一帧含加载时间）").arg(col.first);
        QString tip = tr("帧 %1：%2 秒（%3）")
                          .arg(QString::number(col.first), seconds(col.longest),
                               col.from_nuke ? tr("Nuke 报告") : tr("与上一帧报告的间隔"));
        if (col.slow && data_.median > 0)
            tip += QLatin1Char('\n') +
                   tr("较慢：中位数的 %1 倍").arg(col.longest / data_.median, 0, 'f', 1);
        return tip;
    }
    QString tip = tr("帧 %1-%2：已报告 %3 帧")
                      .arg(QString::number(col.first), QString::number(col.last),
                           QString::number(col.reported));
    if (col.longest >= 0)
        tip += QLatin1Char('\n') + tr("最长 %1 秒").arg(seconds(col.longest));
    if (col.slow)
        tip += QLatin1Char('\n') + tr("其中有较慢的帧");
    if (col.missing > 0)
        tip += QLatin1Char('\n') + tr("缺失 %1 帧").arg(col.missing);
    return tip;
}

void FrameTimesChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int count = column_count();
    if (count <= 0) {
        paint_panel(p, tr("这个任务没有记录帧"));
        return;
    }
    paint_panel(p);
    const QRectF r = plot();
    const double top = axis_max();
    // The value axis: a few lines with their seconds.
    const double step = nice_step(top / 4.0);
    for (double v = 0; v <= top + step / 2; v += step) {
        const double y = r.bottom() - v / top * r.height();
        p.setPen(grid_colour());
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        p.setPen(dim_colour());
        p.drawText(QRectF(0, y - 8, LEFT - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   tr("%1 秒").arg(v, 0, 'g', 4));
    }
    // The bars, one per column (one per frame while they fit).
    const QList<Column> cols = columns(count);
    const double w = r.width() / count;
    const double gap = w >= 4 ? 1.0 : 0.0;
    for (int c = 0; c < cols.size(); ++c) {
        const Column& col = cols[c];
        const double x = r.left() + c * w;
        if (col.longest >= 0) {
            const double bh = std::max(1.0, col.longest / top * r.height());
            p.fillRect(QRectF(x, r.bottom() - bh, std::max(1.0, w - gap), bh),
                       col.slow ? SLOW : BAR);
        } else if (col.reported > 0) {
            p.fillRect(QRectF(x, r.bottom() - 2, std::max(1.0, w - gap), 2), UNKNOWN);
        }
        if (col.missing > 0)
            p.fillRect(QRectF(x, r.bottom() + 3, std::max(1.0, w - gap), 6), MISSING);
    }
    // The median.
    if (data_.median > 0) {
        const double y = r.bottom() - data_.median / top * r.height();
        QPen pen(text_colour(), 1, Qt::DashLine);
        p.setPen(pen);
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
    // Frame numbers under the ends, and the legend above.
    p.setPen(dim_colour());
    p.drawText(QRectF(r.left(), r.bottom() + 10, 120, BOTTOM - 10), Qt::AlignLeft,
               QString::number(lo_));
    p.drawText(QRectF(r.right() - 120, r.bottom() + 10, 120, BOTTOM - 10), Qt::AlignRight,
               QString::number(hi_));
    const QString aggregated =
        count < (long long)hi_ - lo_ + 1
            ? tr("（每列 %1 帧，显示最长）").arg(((long long)hi_ - lo_ + count) / count)
            : QString();
    const QString legend[] = {
        tr("中位数 %1 秒").arg(data_.median, 0, 'f', 2),
        tr("较慢（超过中位数 2 倍）"),
        tr("缺失 %1 帧").arg(data_.missing_count()),
    };
    const QColor swatch[] = {text_colour(), SLOW, MISSING};
    double x = r.left();
    const int fh = p.fontMetrics().height();
    for (int i = 0; i < 3; ++i) {
        p.fillRect(QRectF(x, 4 + (fh - 8) / 2.0, 8, 8), swatch[i]);
        x += 12;
        p.setPen(text_colour());
        p.drawText(QPointF(x, 4 + p.fontMetrics().ascent()), legend[i]);
        x += p.fontMetrics().horizontalAdvance(legend[i]) + 16;
    }
    if (!aggregated.isEmpty()) {
        p.setPen(dim_colour());
        p.drawText(QPointF(x, 4 + p.fontMetrics().ascent()), aggregated);
    }
}

} // namespace morvane
