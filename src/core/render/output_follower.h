#pragma once

#include "core/platform/line_splitter.h"
#include "core/render/render_state.h"
#include "core/render/stop_event.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace morvane {

// Called once for each frame counted, with its number when the line that counted it named one.
using ProgressCallback = std::function<void(std::optional<int> frame)>;
// Called with a numbered frame's time as Nuke said it ("took <t> seconds"), just before the
// frame's progress call.
using TookCallback = std::function<void(int frame, double seconds)>;

// Follows the console output of one Nuke call, wherever its bytes come from (the child's pipe, a
// farm chunk's log file): cuts it into bounded lines, hands their log bytes to a writer, counts
// frames by number, reports stages, and notes the first error line and a licence failure.
class OutputFollower {
public:
    // Takes the log bytes of the lines handled; null when nothing is logged.
    using LogWriter = std::function<void(const QByteArray&)>;

    OutputFollower(FrameRange range, std::optional<int> expected_frames, StageCallback stage_cb,
                   ProgressCallback progress_cb, LogWriter log_writer);

    // Handles the lines `data` completes, checking `stop` (when given) before each. The lines
    // handled before a stop are logged; false when the stop ended the handling.
    bool feed(QByteArrayView data, const StopEvent* stop = nullptr);
    // Handles a last line that came without a line end; `end_line` ends it in the log.
    bool finish(bool end_line, const StopEvent* stop = nullptr);

    RenderState& state() { return state_; }
    void set_took_callback(TookCallback took_cb) { took_cb_ = std::move(took_cb); }
    int frames_rendered() const { return state_.frames_rendered(); }
    // The first error line (trimmed), empty when none.
    const QString& first_error() const { return first_error_; }
    bool licence_failure() const { return licence_failure_; }

    // Appends the lines a render's log section starts with: a blank line, the header naming the
    // script, the command line, then `more` (whole lines, each ended).
    static void log_start(const QString& log_path, const QString& nk, const QStringList& args,
                          const QString& more = QString());
    // Appends the closing line with the exit code and the frames counted.
    void log_end(const QString& log_path, int code) const;

private:
    // Logs, counts and checks one line; `has_end` ends it in the log.
    void handle_line(QByteArrayView raw, bool has_end);

    RenderState state_;
    ProgressCallback progress_cb_;
    TookCallback took_cb_;
    LogWriter log_writer_;
    LineSplitter splitter_;
    QByteArray out_; // the log bytes of the lines handled, reused from read to read
    QString first_error_;
    bool licence_failure_ = false;
};

// A chunk's frames over its attempts: a retry renders only the frames that did not check out, so
// what it counts stops at the chunk's frames.
struct ChunkCount {
    long long frames = 0;
    long long counted = 0;

    // Counts a frame that attempt `attempt` (0 for the first) reported; false when it does not
    // count.
    bool add(int attempt) {
        if (attempt > 0 && counted >= frames)
            return false;
        ++counted;
        return true;
    }
};

} // namespace morvane
