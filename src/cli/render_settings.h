#pragma once

#include "cli/cli_options.h"
#include "core/batch/launch_settings.h"

#include <QString>
#include <utility>

namespace morvane {

// The settings of `morvane-cli render`: the stored ones `s` as the options change them.
LaunchSettings settings_for(const RenderCommand& c, const QSettings& s);

// Why the settings cannot launch, as `morvane-cli` says it, and the exit status for it.
std::pair<QString, int> launch_error(const LaunchCheck& check);

} // namespace morvane
