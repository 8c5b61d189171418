#pragma once

#include "core/render/frame_spans.h"

#include <QList>
#include <QString>

namespace morvane {

// One render of one script over one frame range; first <= last always holds.
struct RenderJob {
    int row = 0; // 0-based table row
    QString nk;  // normalised script path
    int first = 1;
    int last = 1;
    QString node; // Write node name; empty renders every active Write node
    // The frames to render, one Nuke call each, within first..last; empty renders the whole
    // range in one call.
    QList<FrameSpan> spans;

    // The spans to render: `spans`, or the whole range.
    QList<FrameSpan> frame_spans() const {
        return spans.isEmpty() ? QList<FrameSpan>{FrameSpan{first, last}} : spans;
    }
};

} // namespace morvane
