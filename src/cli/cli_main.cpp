#include "cli/cli_main.h"

#include "cli/cli_options.h"
#include "cli/cli_render.h"
#include "cli/cli_scan.h"

#include <cstdio>

namespace morvane {

int run_cli(const QStringList& args) {
    const CliCommand c = parse_cli_arguments(args);
    switch (c.kind) {
    case CliCommand::Kind::Render:
        return run_render_command(c.render);
    case CliCommand::Kind::Scan:
        return run_scan_command(c.scan);
    case CliCommand::Kind::Print:
        break;
    }
    const QByteArray text = c.text.toUtf8();
    std::FILE* out = c.to_stderr ? stderr : stdout;
    std::fwrite(text.constData(), 1, size_t(text.size()), out);
    std::fflush(out);
    return c.exit_code;
}

} // namespace morvane
