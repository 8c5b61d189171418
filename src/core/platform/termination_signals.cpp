#include "core/platform/termination_signals.h"

#include <QSocketNotifier>

#if defined(_WIN32)
#include <csignal>
#include <windows.h>
#endif

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace morvane {

namespace {

#if !defined(_WIN32)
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
#else
TerminationSignals* console_owner = nullptr;
bool console_every = false;
bool console_seen = false;

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    TerminationSignals* owner = console_owner;
    if (!owner || (console_seen && !console_every))
        return FALSE; // the default: the process ends, and its job object with it
    console_seen = true;
    const int number = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? 21 : SIGTERM;
    QMetaObject::invokeMethod(
        owner, [owner, number] { Q_EMIT owner->received(number); }, Qt::QueuedConnection);
    return TRUE;
}

void windows_console_hook(TerminationSignals* owner, TerminationSignals::Delivery delivery) {
    console_owner = owner;
    console_every = delivery == TerminationSignals::Delivery::Every;
    console_seen = false;
    ::SetConsoleCtrlHandler(on_console_event, owner ? TRUE : FALSE);
}
#endif

} // namespace

TerminationSignals::TerminationSignals(QObject* parent, Delivery delivery) : QObject(parent) {
#if defined(_WIN32)
    windows_console_hook(this, delivery);
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, wake_fds) != 0)
        return; // best effort: the signals keep their default actions
    for (int fd : wake_fds)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC); // no child inherits them
    // A full socket drops the byte rather than block the handler.
    ::fcntl(wake_fds[0], F_SETFL, ::fcntl(wake_fds[0], F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(wake_fds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(wake_fds[1], &byte, 1) == 1)
            Q_EMIT received(int(byte));
    });
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | (delivery == Delivery::FirstOnly ? SA_RESETHAND : 0);
    for (int signal_number : HANDLED) {
        struct sigaction old = {};
        if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal_number, &action, nullptr);
    }
#endif
}

TerminationSignals::~TerminationSignals() {
#if defined(_WIN32)
    windows_console_hook(nullptr, Delivery::FirstOnly);
#else
    if (!notifier_)
        return;
    for (int signal_number : HANDLED) {
        struct sigaction old = {};
        if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == on_signal)
            ::signal(signal_number, SIG_DFL);
    }
    delete notifier_;
    notifier_ = nullptr;
    for (int& fd : wake_fds) {
        ::close(fd);
        fd = -1;
    }
#endif
}

void ignore_broken_pipe_signal() {
#if !defined(_WIN32)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

} // namespace morvane
