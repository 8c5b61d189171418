#pragma once

#include <QObject>

class QSocketNotifier;

namespace morvane {

// Turns SIGINT, SIGTERM and SIGHUP into the `received` signal on the thread that made this
// object (POSIX), so that a Ctrl+C in the terminal, a closed terminal or a plain kill ends the
// program through its normal quit, which ends the process group of every child: the children
// run in sessions of their own and no longer get the terminal's signals. A second signal while
// that quit is under way takes its default action at once; a signal the program was started
// with ignored stays ignored. A console program that must end its children itself before it
// exits asks for every signal instead (`Delivery::Every`). On Windows, Ctrl+C and Ctrl+Break in
// the console arrive as SIGINT and SIGBREAK's number the same way; the job objects end the
// children whenever the program ends.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    enum class Delivery {
        FirstOnly, // a second signal takes its default action
        Every,     // every signal arrives as `received`
    };
    // One at a time in a program.
    explicit TerminationSignals(QObject* parent = nullptr, Delivery delivery = Delivery::FirstOnly);
    // Puts the default actions back.
    ~TerminationSignals() override;
    Q_DISABLE_COPY_MOVE(TerminationSignals)

Q_SIGNALS:
    void received(int signal_number);

private:
    QSocketNotifier* notifier_ = nullptr;
};

// Makes a write to a closed pipe or socket fail with EPIPE instead of ending the program by
// SIGPIPE (POSIX; nothing to do on Windows), so that the writer can end its work cleanly.
// Children start with the default action again.
void ignore_broken_pipe_signal();

} // namespace morvane
