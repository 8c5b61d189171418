/*
 * Turns render modes into the strings the settings hold and back, falling back to Parallel for a
 * stored value that names no mode.
 */
#include "core/batch/render_mode.h"

#include "core/settings/settings_store.h"

namespace morvane {

QString render_mode_value(RenderMode mode) {
    switch (mode) {
    case RenderMode::Parallel:
        break;
    case RenderMode::Sequential:
        return QStringLiteral("sequential");
    case RenderMode::Slurm:
        return QStringLiteral("slurm");
    }
    return QStringLiteral("parallel");
}

std::optional<RenderMode> render_mode_from_value(QStringView value) {
    // Each value is compared exactly with what render_mode_value gives, so a stored "Slurm" names
    // no mode.
    for (const RenderMode m : {RenderMode::Parallel, RenderMode::Sequential, RenderMode::Slurm}) {
        if (value == render_mode_value(m))
            return m;
    }
    return std::nullopt;
}

RenderMode read_render_mode(const QSettings& s) {
    return render_mode_from_value(read_text(s, keys::RENDER_MODE)).value_or(RenderMode::Parallel);
}

} // namespace morvane
