#pragma once

#include "core/render/frame_spans.h"

#include <QList>
#include <QString>

namespace morvane {

// A task's identity for as long as the program runs: it stays with the task when rows move, and
// is never given to another task. 0 is no task.
using TaskId = int;

// One render of one script over one frame range; first <= last always holds.
struct RenderJob {
    int row = 0; // 0-based table row when the job was planned: the task's number in texts
    QString nk;  // normalised script path
    int first = 1;
    int last = 1;
    QString node; // Write node name; empty renders every active Write node
    // The frames to render, one Nuke call each, within first..last; empty renders the whole
    // range in one call.
    QList<FrameSpan> spans;
    TaskId id = 0; // the task whose job this is: what the engines report by

    // The spans to render: `spans`, or the whole range.
    QList<FrameSpan> frame_spans() const {
        return spans.isEmpty() ? QList<FrameSpan>{FrameSpan{first, last}} : spans;
    }
};

} // namespace morvane
