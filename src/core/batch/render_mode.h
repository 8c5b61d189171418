#pragma once

#include <QString>

namespace morvane {

// How a batch runs: several local renders at once, one at a time, or on a Slurm farm.
enum class RenderMode { Parallel, Sequential, Slurm };

// The mode a stored setting names ("parallel", "sequential", "slurm"); Parallel otherwise.
RenderMode render_mode_from_setting(const QString& text);
// The stored setting's value for a mode.
QString render_mode_setting(RenderMode mode);

} // namespace morvane
