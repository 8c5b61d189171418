#pragma once

#include <QString>

namespace morvane {

// One render of one script over one frame range; first <= last always holds.
struct RenderJob {
    int row = 0; // 0-based table row
    QString nk;  // normalised script path
    int first = 1;
    int last = 1;
    QString node; // Write node name; empty renders every active Write node
};

} // namespace morvane
