/*
 * Collapses frame numbers into sorted, inclusive runs and prints them as comma-separated text.
 */
#include "core/render/frame_spans.h"

#include <QStringList>
#include <algorithm>

namespace morvane {

QList<FrameSpan> frame_spans(QList<int> frames) {
    std::sort(frames.begin(), frames.end());
    QList<FrameSpan> spans;
    for (int f : frames) {
        // The qint64 sum stops last + 1 from overflowing at INT_MAX. A repeat or the next number
        // extends the run, so 1,2,2,3,7 gives 1-3 and 7.
        if (!spans.isEmpty() && qint64(f) <= qint64(spans.last().last) + 1)
            spans.last().last = std::max(spans.last().last, f);
        else
            spans.append(FrameSpan{f, f});
    }
    return spans;
}

QString spans_text(const QList<FrameSpan>& spans) {
    QStringList parts;
    for (const FrameSpan& s : spans) {
        parts.append(s.first == s.last ? QString::number(s.first)
                                       : QStringLiteral("%1-%2").arg(s.first).arg(s.last));
    }
    return parts.join(u',');
}

QString frame_ranges_text(const QList<int>& frames) {
    return spans_text(frame_spans(frames));
}

} // namespace morvane
