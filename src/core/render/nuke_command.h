#pragma once

#include <QStringList>

namespace morvane {

// The frame range argument: "1001" for a single frame, "1001-1100" otherwise.
QString range_arg(int first, int last);

// The Nuke argument list: command, extra flags, "-X node" or "-x", script, range.
QStringList build_render_args(const QString& cmd, const QStringList& extra_flags,
                              const QString& node, const QString& nk, int first, int last);

} // namespace morvane
