#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace morvane {

// Runs Slurm's command-line tools (sbatch, squeue, scancel, scontrol) without a shell and without
// blocking the thread that owns it: each call ends within a time-out, and a reply longer than any
// of Slurm's is cut short.
class SlurmTools : public QObject {
    Q_OBJECT
public:
    // Called once per call: its exit code (-1 when it failed or timed out), its standard output,
    // and why it failed (its standard error, or our own text), empty when it did not.
    using Done = std::function<void(int code, const QByteArray& out, const QString& error)>;

    explicit SlurmTools(QObject* parent = nullptr);
    ~SlurmTools() override;
    Q_DISABLE_COPY_MOVE(SlurmTools)

    // Where the tools are (empty: PATH) and how long a call may take.
    void configure(const QString& tools_dir, int call_timeout_ms);
    // The path of a Slurm tool, or empty when it cannot be found.
    static QString path(const QString& name, const QString& tools_dir);

    void run(const QString& tool, const QStringList& args, Done done);
    // Calls still running.
    int running() const { return running_; }
    // Ends every call still running, unheard.
    void end_all();

private:
    QString tools_dir_;
    int call_timeout_ms_ = 20000;
    int running_ = 0;
};

// The first line of a Slurm tool's error, whole up to a bound.
QString first_error_line(const QString& text);

// The arguments of an squeue call that lists every element of the arrays `ids`, ended or not,
// as "id_index|STATE|reason" lines.
QStringList squeue_args(const QStringList& ids);
// What squeue says of one array element: its state ("PENDING") and why it waits ("Priority",
// "JobHeldUser"; "None" when it does not).
struct SlurmElementState {
    QString state;
    QString reason;
};
// Each element ("123_4") in squeue's reply to squeue_args. A line that is not of that form (an
// element id of digits, a state of capitals, a reason of printable ASCII, each within bounds) is
// skipped, and the elements taken are bounded in number.
QHash<QString, SlurmElementState> parse_squeue_elements(const QByteArray& out);
// The state of each element ("123_4") in squeue's reply to squeue_args.
QHash<QString, QString> parse_squeue_states(const QByteArray& out);
// Whether an element in this state runs (or is about to end).
bool slurm_state_running(const QString& state);
// Whether an element in this state waits in the queue.
bool slurm_state_waiting(const QString& state);
// Whether a waiting element with this reason is held (scontrol hold, sbatch --hold) rather than
// waiting its turn.
bool slurm_reason_held(const QString& reason);
// The arguments of a scontrol call that holds (or releases) the pending elements of the arrays
// `ids`.
QStringList scontrol_hold_args(bool hold, const QStringList& ids);

} // namespace morvane
