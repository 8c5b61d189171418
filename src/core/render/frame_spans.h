#pragma once

#include <QList>
#include <QString>

namespace morvane {

// A run of consecutive frames, both ends included.
struct FrameSpan {
    int first = 0;
    int last = 0;
    long long frames() const { return (long long)last - first + 1; }
    bool operator==(const FrameSpan&) const = default;
};

// The frames as consecutive runs, in ascending order; input order and repeats do not matter.
QList<FrameSpan> frame_spans(QList<int> frames);

// Compact text of frame spans, in their order: "1001-1003,1007".
QString spans_text(const QList<FrameSpan>& spans);

// Compact text of a list of frames: "1001-1003,1007"; negative frames keep their sign
// ("-5--3,-1"). Empty for no frames.
QString frame_ranges_text(const QList<int>& frames);

} // namespace morvane
