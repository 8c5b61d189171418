/*
 * POSIX console helpers: terminal detection and width come from the stream's descriptor; the
 * set-up calls have nothing to do.
 */
#include "core/platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace morvane {

bool is_terminal(std::FILE* out) {
    return ::isatty(fileno(out)) != 0;
}

int terminal_width(std::FILE* out) {
    winsize ws{};
    if (::ioctl(fileno(out), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    // Used when the query fails or reports zero columns.
    return 80;
}

void enable_terminal_sequences(std::FILE*) {}

void use_utf8_console_output() {}

} // namespace morvane
