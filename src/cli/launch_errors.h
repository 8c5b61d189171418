#pragma once

#include "core/batch/launch_settings.h"

#include <QString>
#include <utility>

namespace morvane {

// Why the settings cannot launch, as `morvane-cli` says it, and the exit status for it.
std::pair<QString, int> launch_error(const LaunchCheck& check);

} // namespace morvane
