#pragma once

#include "core/platform/platform.h"

#include <QStringList>
#include <optional>
#include <utility>

namespace morvane {

// The command that shuts the machine down `delay` seconds from now: program and arguments, or
// nullopt where none is known.
std::optional<std::pair<QString, QStringList>> shutdown_command(Platform platform, int delay);

} // namespace morvane
