#pragma once

// The system side of TerminationSignals, with no Qt: posix/termination_signals.cpp and
// win/termination_signals.cpp define these. One watch at a time in a program.
namespace morvane::native {

// Receives a termination request on a thread of the system's (Windows console events).
using SignalSink = void (*)(int signal_number, void* context);

// Turns SIGINT, SIGTERM and SIGHUP (POSIX; a signal the program was started with ignored stays
// ignored) or the console's Ctrl+C, Ctrl+Break and close (Windows) into requests: every one
// when `every`, else the first only, a second taking its default action. POSIX: returns a
// descriptor that becomes readable with each request (see read_termination_signal), or -1 when
// the signals keep their default actions. Windows: hands each request to `sink` with `context`
// and returns -1.
int watch_termination_signals(bool every, SignalSink sink, void* context);
// POSIX: the signal number waiting on `descriptor`; -1 when none could be read.
int read_termination_signal(int descriptor);
// Puts the default actions back; the descriptor stays open until close_termination_watch().
void unwatch_termination_signals();
void close_termination_watch();

// Makes a write to a closed pipe or socket fail with EPIPE instead of ending the program by
// SIGPIPE (POSIX; nothing to do on Windows).
void ignore_broken_pipe();

} // namespace morvane::native
