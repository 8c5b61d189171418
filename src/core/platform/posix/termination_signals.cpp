#include "core/platform/native/termination_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvane::native {

namespace {

constexpr int HANDLED[] = {SIGINT, SIGTERM, SIGHUP};

// [0] is written by the handler, [1] read on the owning thread.
int wake_fds[2] = {-1, -1};

void on_signal(int signal_number) {
    // Only async-signal-safe calls here: one byte through the socket, errno left as it was.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t n = ::write(wake_fds[0], &byte, 1);
    errno = saved;
}

} // namespace

int watch_termination_signals(bool every, SignalSink, void*) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, wake_fds) != 0) {
        wake_fds[0] = wake_fds[1] = -1;
        return -1; // best effort: the signals keep their default actions
    }
    for (int fd : wake_fds)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC); // no child inherits them
    // A full socket drops the byte rather than block the handler.
    ::fcntl(wake_fds[0], F_SETFL, ::fcntl(wake_fds[0], F_GETFL) | O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | (every ? 0 : SA_RESETHAND);
    for (int signal_number : HANDLED) {
        struct sigaction old = {};
        if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal_number, &action, nullptr);
    }
    return wake_fds[1];
}

int read_termination_signal(int descriptor) {
    unsigned char byte = 0;
    if (::read(descriptor, &byte, 1) == 1)
        return int(byte);
    return -1;
}

void unwatch_termination_signals() {
    if (wake_fds[1] < 0)
        return;
    for (int signal_number : HANDLED) {
        struct sigaction old = {};
        if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == on_signal)
            ::signal(signal_number, SIG_DFL);
    }
}

void close_termination_watch() {
    if (wake_fds[1] < 0)
        return;
    for (int& fd : wake_fds) {
        ::close(fd);
        fd = -1;
    }
}

void ignore_broken_pipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace morvane::native
