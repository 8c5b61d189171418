/*
 * Connects the native signal watcher to `received`. The native layer may return a descriptor,
 * which a QSocketNotifier watches: each readable event is read back into a signal number. It may
 * also call post_received from a thread of its own, which queues the emit onto the owner's thread.
 */
#include "core/platform/termination_signals.h"

#include "core/platform/native/termination_signals.h"

#include <QSocketNotifier>

namespace morvane {

namespace {

// Runs on a thread of the system's: the signal reaches the owner's thread queued.
void post_received(int signal_number, void* context) {
    auto* owner = static_cast<TerminationSignals*>(context);
    QMetaObject::invokeMethod(
        owner, [owner, signal_number] { Q_EMIT owner->received(signal_number); },
        Qt::QueuedConnection);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent, Delivery delivery) : QObject(parent) {
    const int descriptor =
        native::watch_termination_signals(delivery == Delivery::Every, post_received, this);
    // Without a descriptor no notifier is made.
    if (descriptor < 0)
        return;
    notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this, descriptor] {
        const int signal_number = native::read_termination_signal(descriptor);
        if (signal_number >= 0)
            Q_EMIT received(signal_number);
    });
}

TerminationSignals::~TerminationSignals() {
    // Watching stops first, then the notifier goes, and only then is the descriptor it watched
    // closed.
    native::unwatch_termination_signals();
    delete notifier_;
    notifier_ = nullptr;
    native::close_termination_watch();
}

void ignore_broken_pipe_signal() {
    native::ignore_broken_pipe();
}

} // namespace morvane
