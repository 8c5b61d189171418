#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace morvane {

// What `morvane-cli render` was asked to do.
struct RenderCommand {
    QStringList paths;  // scripts and folders, as given
    QString tasks_file; // --tasks
    std::optional<QString> nuke;
    std::optional<QString> nuke_args;
    std::optional<int> threads;
    bool sequential = false;
    std::optional<std::pair<int, int>> frames; // --frames FIRST-LAST
    QString node;
    int chunk = 0;
    std::optional<int> retries;
    std::optional<int> stall_timeout;
    std::optional<bool> errors_fail;
    bool json = false;
    QString log_file;
    bool dry_run = false;
    bool farm = false; // --farm slurm
    std::optional<QString> farm_dir;
    std::optional<QString> partition;
    std::optional<QString> licenses;
    std::optional<QString> slurm_args;
};

// What `morvane-cli scan` was asked to do.
struct ScanCommand {
    QStringList paths;
    bool json = false;
};

// What `morvane-cli history` was asked to show.
struct HistoryCommand {
    bool json = false;
    int last = 10;               // --last: the newest batches listed
    bool failed = false;         // --failed: batches with a failed task, and only those tasks
    QString script;              // --script: batches with a task whose script holds this text
    std::optional<qint64> batch; // --batch: one batch, with its tasks' log files
};

// The parsed command line: a command to run, or text to print and the exit status to end with
// (help, version, a usage error).
struct CliCommand {
    enum class Kind { Render, Scan, History, Print };
    Kind kind = Kind::Print;
    RenderCommand render;
    ScanCommand scan;
    HistoryCommand history;
    QString text; // for Print: what to print
    bool to_stderr = false;
    int exit_code = 0; // for Print
};

// Exit statuses of the console program.
namespace cli_exit {
inline constexpr int DONE = 0;      // every task done
inline constexpr int FAILED = 1;    // a task failed or was cancelled, or an output failed
inline constexpr int BAD_INPUT = 2; // a usage error or an input that cannot be rendered
inline constexpr int NO_NUKE = 3;   // the Nuke executable cannot be found or started
inline constexpr int INTERRUPTED = 130;
inline constexpr int BROKEN_PIPE = 141; // standard output closed, as after SIGPIPE
} // namespace cli_exit

// Parses the arguments after the program name.
CliCommand parse_cli_arguments(const QStringList& args);

} // namespace morvane
