/*
 * Windows console helpers for C stdio streams: each maps the stream through its C runtime
 * descriptor to the OS handle, then reports tty status or window width, enables escape sequences,
 * or switches output to UTF-8.
 */
#include "core/platform/console.h"

#include <io.h>
#include <windows.h>

namespace morvane {

namespace {

HANDLE handle_of(std::FILE* out) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
}

} // namespace

bool is_terminal(std::FILE* out) {
    return _isatty(_fileno(out)) != 0;
}

int terminal_width(std::FILE* out) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    // The window's edges are inclusive, so Left 0 and Right 119 give 120 columns.
    if (::GetConsoleScreenBufferInfo(handle_of(out), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    // This fallback applies when the handle is no console, as with a redirect.
    return 80;
}

void enable_terminal_sequences(std::FILE* out) {
    HANDLE h = handle_of(out);
    DWORD mode = 0;
    if (::GetConsoleMode(h, &mode))
        ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void use_utf8_console_output() {
    ::SetConsoleOutputCP(CP_UTF8);
}

} // namespace morvane
