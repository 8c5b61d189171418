#pragma once

#include "cli/cli_options.h"

namespace morvane {

// Runs `morvane-cli render`: gathers and checks the tasks, finds Nuke, and renders the batch
// through the same core batch model, engine, rules and log as the window; returns the exit
// status. Needs a QCoreApplication.
int run_render_command(const RenderCommand& command);

} // namespace morvane
