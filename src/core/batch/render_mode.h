#pragma once

#include <QString>
#include <QStringView>
#include <optional>

class QSettings;

namespace morvane {

// How a batch runs: several tasks at once on this machine, one after the other, or on a Slurm
// farm.
enum class RenderMode { Parallel, Sequential, Slurm };

// The value the settings store holds for a mode: "parallel", "sequential" or "slurm".
QString render_mode_value(RenderMode mode);

// The mode of a stored value; none for a value that names no mode.
std::optional<RenderMode> render_mode_from_value(QStringView value);

// The mode the settings hold; Parallel when none is stored or the stored value names none.
RenderMode read_render_mode(const QSettings& s);

} // namespace morvane
