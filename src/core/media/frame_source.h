#pragma once

#include <QString>

namespace morvane {

// Where frame `frame` of the Write node `node` of the script `nk` is written: the node's
// output path (see get_write_output) with its frame pattern filled in and, when it names views,
// the script's first view. Empty when the script names no such path, the node is disabled,
// the path is a movie or it holds no frame pattern. Reads the script: call it off the GUI
// thread.
QString output_frame_file(const QString& nk, const QString& node, int frame);

} // namespace morvane
