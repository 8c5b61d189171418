#include "cli/cli_main.h"

#include "cli/cli_history.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/cli_render.h"
#include "cli/cli_scan.h"
#include "core/platform/termination_signals.h"

namespace morvane {

int run_cli(const QStringList& args) {
    // A closed standard output is a failed write that ends the command properly, never a
    // death by signal that leaves Nuke running.
    ignore_broken_pipe_signal();
    const CliCommand c = parse_cli_arguments(args);
    switch (c.kind) {
    case CliCommand::Kind::Render:
        return run_render_command(c.render);
    case CliCommand::Kind::Scan:
        return run_scan_command(c.scan);
    case CliCommand::Kind::History:
        return run_history_command(c.history);
    case CliCommand::Kind::Print:
        break;
    }
    const int error = write_output(c.to_stderr ? stderr : stdout, c.text.toUtf8());
    if (error != 0 && !c.to_stderr && c.exit_code == cli_exit::DONE)
        return output_exit_code(error);
    return c.exit_code;
}

} // namespace morvane
