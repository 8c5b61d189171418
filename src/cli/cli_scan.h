#pragma once

#include "cli/cli_options.h"

namespace morvane {

// Runs `morvane-cli scan`: each script's first and last frame and Write nodes, as the table
// shows them, one script a line (or one JSON object a line); returns the exit status.
int run_scan_command(const ScanCommand& command);

} // namespace morvane
