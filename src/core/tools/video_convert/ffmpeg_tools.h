#pragma once

#include "core/platform/process_group.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

namespace morvane {

// The path or name by which an outside tool is started: its full path when a file of that
// name sits next to the program, otherwise the bare name for the search path. Off Windows
// the ".exe" ending is dropped, since programs there carry none.
QString ffmpeg_bin(const QString& name = QStringLiteral("ffmpeg.exe"));

// Where `program` (a path or a bare name) would be started from; empty when it cannot be found.
QString resolve_program(const QString& program);

// A byte count for people: one decimal and the unit, such as 1.5KB; stops at TB.
QString human_size(qint64 bytes);

// The duration in seconds from ffprobe's JSON reply ("format" → "duration"); nullopt when
// the reply is not JSON or holds no number there.
std::optional<double> parse_probe_reply(const QByteArray& json);

// The container duration that ffprobe reports for `path`; nullopt on any failure.
// A duration found earlier for the same unchanged file (path, size and modification time)
// is given again without running ffprobe.
std::optional<double> probe_duration(const QString& path);

// Forgets every remembered duration.
void clear_duration_cache();

// ffprobe's duration query started at construction and collected later, so that a
// conversion need not wait for it before ffmpeg starts. Lives on the thread that made it.
class DurationProbe {
public:
    explicit DurationProbe(const QString& path);
    ~DurationProbe();
    DurationProbe(const DurationProbe&) = delete;
    DurationProbe& operator=(const DurationProbe&) = delete;

    // Waits for the reply (until `abort` is set, when given) and returns the duration.
    std::optional<double> result(const std::atomic_bool* abort = nullptr);

private:
    ProcessGroup group_; // outlives proc_
    QProcess proc_;
    QString path_;
    bool started_ = false;
    bool collected_ = false;
    std::optional<double> value_;
};

// The position in seconds of an ffmpeg progress line: the first word after the first
// "time=", read as h:m:s. nullopt when the line has none or it does not parse (N/A).
std::optional<double> parse_progress_seconds(const QString& line);

// Percentage of `seconds` in `duration`, truncated toward zero and not capped at 100.
int progress_percent(double seconds, double duration);

// How a started child's output ended.
enum class ChildEnd {
    Exited, // it exited normally with code 0
    Failed, // it crashed or exited with another code
    Stopped // `abort` was set: it and its group were ended
};

// Reads the merged output of the started `child` line by line into `on_line` until it ends, or
// until `abort` is set, which ends the child and its whole `group`. Then ends whatever the child
// left running in its group and hands over a last line without a line end.
ChildEnd pump_child_lines(QProcess& child, ProcessGroup& group, const std::atomic_bool& abort,
                          const std::function<void(QByteArrayView)>& on_line);

// A command line for the log: every element in POSIX shell quoting, joined by blanks.
QString display_command_line(const QStringList& argv);

// One line of tool output as text: UTF-8 with undecodable bytes dropped, trailing
// white space removed.
QString decode_output_line(const QByteArray& raw);

} // namespace morvane
