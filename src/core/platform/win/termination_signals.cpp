#include "core/platform/native/termination_signals.h"

#include <csignal>
#include <windows.h>

namespace morvane::native {

namespace {

SignalSink console_sink = nullptr;
void* console_context = nullptr;
bool console_every = false;
bool console_seen = false;

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    const SignalSink sink = console_sink;
    void* context = console_context;
    if (!sink || (console_seen && !console_every))
        return FALSE; // the default: the process ends, and its job objects with it
    console_seen = true;
    const int number = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? 21 : SIGTERM;
    sink(number, context);
    return TRUE;
}

void hook(SignalSink sink, void* context, bool every) {
    console_sink = sink;
    console_context = context;
    console_every = every;
    console_seen = false;
    ::SetConsoleCtrlHandler(on_console_event, sink ? TRUE : FALSE);
}

} // namespace

int watch_termination_signals(bool every, SignalSink sink, void* context) {
    hook(sink, context, every);
    return -1;
}

int read_termination_signal(int) {
    return -1;
}

void unwatch_termination_signals() {
    hook(nullptr, nullptr, false);
}

void close_termination_watch() {}

void ignore_broken_pipe() {
    // Windows has no SIGPIPE: a write to a closed pipe fails on its own.
}

} // namespace morvane::native
