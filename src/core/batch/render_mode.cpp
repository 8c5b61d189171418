#include "core/batch/render_mode.h"

namespace morvane {

RenderMode render_mode_from_setting(const QString& text) {
    if (text == u"sequential")
        return RenderMode::Sequential;
    if (text == u"slurm")
        return RenderMode::Slurm;
    return RenderMode::Parallel;
}

QString render_mode_setting(RenderMode mode) {
    switch (mode) {
    case RenderMode::Sequential:
        return QStringLiteral("sequential");
    case RenderMode::Slurm:
        return QStringLiteral("slurm");
    case RenderMode::Parallel:
        break;
    }
    return QStringLiteral("parallel");
}

} // namespace morvane
