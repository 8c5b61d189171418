#pragma once

#include "core/history/history_charts.h"
#include "gui/history/history_chart.h"

namespace morvane {

// A batch's timeline: a lane per worker or Slurm node, a bar per attempt coloured by its
// task's verdict, a time axis, and the bar's task, frames, verdict, reason, start and duration
// in its tooltip.
class TimelineChart : public HistoryChart {
    Q_OBJECT
public:
    static constexpr int LABEL_WIDTH = 96;
    static constexpr int AXIS_HEIGHT = 24;
    static constexpr int MIN_LANE = 6; // a lane is never drawn thinner; the view scrolls
    static constexpr int MAX_LANE = 26;

    explicit TimelineChart(QWidget* parent = nullptr);

    void set_data(const Timeline& timeline);
    const Timeline& data() const { return data_; }
    QString tip_at(const QPoint& pos) const override;
    // The bar at `pos` (a thin bar is found within a few pixels), -1 for none.
    int bar_at(const QPoint& pos) const;
    // Where bar `i` is drawn.
    QRectF bar_rect(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF plot() const;
    double lane_height() const;
    double x_of(const QDateTime& t) const;

    Timeline data_;
    qint64 t0_ = 0; // the axis's ends, ms since the epoch
    qint64 t1_ = 1;
};

} // namespace morvane
