#pragma once

#include "core/history/history_charts.h"
#include "gui/history/history_chart.h"

#include <QList>

namespace morvane {

// A task's frame times: a bar per frame, slow frames highlighted, missing frames marked under
// the axis, the median as a line. When the range has more frames than the picture has pixel
// columns, each column stands for several frames and shows their longest time.
class FrameTimesChart : public HistoryChart {
    Q_OBJECT
public:
    static constexpr int LEFT = 52;
    static constexpr int BOTTOM = 30;
    static constexpr int TOP = 22;

    explicit FrameTimesChart(QWidget* parent = nullptr);

    void set_data(const FrameTimes& times);
    const FrameTimes& data() const { return data_; }
    QString tip_at(const QPoint& pos) const override;

    // What one pixel column of the plot stands for.
    struct Column {
        int first = 0; // its frames
        int last = 0;
        int reported = 0;
        double longest = -1.0; // of the measured frames, -1 for none
        bool slow = false;
        bool from_nuke = false;
        long long missing = 0;
    };
    // The columns for a plot `columns` pixels wide (fewer when the range is shorter).
    QList<Column> columns(int columns) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF plot() const;
    int column_count() const;
    double axis_max() const;

    FrameTimes data_;
    int lo_ = 0; // the frames across the axis
    int hi_ = -1;
};

} // namespace morvane
