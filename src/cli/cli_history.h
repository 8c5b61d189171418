#pragma once

#include "cli/cli_options.h"

namespace morvane {

// Runs `morvane-cli history`: the newest batches of the history file with their tasks, or one
// batch with its tasks' log files, as text or one JSON object a line; returns the exit status.
int run_history_command(const HistoryCommand& command);

} // namespace morvane
