#pragma once

#include "core/platform/frame_range.h"
#include "core/render/stage.h"

#include <QByteArrayView>
#include <QMutex>
#include <QRegularExpression>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

using StageCallback = std::function<void(const StageReport&)>;

// Stage and frame bookkeeping of one render, fed with output lines and watchdog passes.
// Kept apart from the process so that its rules can be exercised line by line.
//
// Each frame is counted once, by its number, on whichever line names it first: "Frame N (i of
// n)", "Rendering frame N", or a "Writing ... took <t> seconds" line whose file name ends in a
// frame number of `range` (movie files excepted). A "Writing" line without "took" only says that
// a file starts writing (a slow frame's progress line): it counts nothing by itself. Until a
// numbered frame has been seen, files named without a frame number count: one for each closing
// line, and one for a file that started writing when a line about another file follows. The
// count never goes down and never passes `expected_frames`; progress is owed once for each
// frame counted, and once for each distinct frame number beyond `expected_frames`.
class RenderState {
public:
    RenderState(FrameRange range, std::optional<int> expected_frames, StageCallback stage_cb);

    // Stores a stage following the rank rules and reports it when it changed: a render stage
    // only goes forward, except that a forced report keeps the current stage with the new
    // numbers; a stage of another kind (a failure) is always taken.
    void emit_stage(StageReport report, bool force = false);
    // Classifies one output line with the regular expressions; returns how many times
    // progress_cb is owed (at most 2: a closing line can end two unnumbered files).
    int handle_line(const QString& line);
    // The same for a line as read from the child, decoded with the system's encoding. Pure
    // ASCII lines are matched on their bytes for the frame and "Writing" lines, and skip every
    // other pattern whose key word they lack, which keeps a chatty child cheap; so do lines that
    // decode unchanged (UTF-8 on a UTF-8 system), which skip every pattern whose key word they
    // lack. Gives the same result as handle_line on the decoded line.
    int handle_raw_line(QByteArrayView raw);
    // One watchdog pass, `dt` seconds after launch.
    void watchdog_pass(double dt);

    int frames_rendered() const { return frames_rendered_; }
    // The number of the frame counted last, once, when a line named it; nothing otherwise.
    std::optional<int> take_new_frame() { return std::exchange(new_frame_, std::nullopt); }
    // Nuke's time for the frame counted last ("Writing ... took <t> seconds"), once: the time
    // of the line that counted it, or for a frame line, the times of the lines naming no frame
    // number since the frame before; nothing when no such line said.
    std::optional<double> take_new_took() { return std::exchange(new_took_, std::nullopt); }

private:
    enum Hint : unsigned {
        FRAME = 1,   // "frame"
        WRITE = 2,   // "writing"
        PREPARE = 4, // "render" or "execut"
        PLUGIN = 8,  // "plugin", "gizmo" or "ofx"
        SCRIPT = 16, // ".nk"
        ALL = 31,
    };
    int classify(const QString& line, unsigned hints);
    // A frame named by its number; returns the progress owed.
    int count_frame(int number);
    // A "Writing" line; `rest` is the text after the word.
    template <typename Char> int count_writing(std::basic_string_view<Char> rest);
    // Brings frames_rendered_ up to what has been seen; returns the progress owed.
    int update_count();
    // Reports Rendering with the current count, unless that was the last thing reported.
    void report_rendering();
    // Stores a stage under stage_lock_; true when it differs from the last one reported.
    bool store(const StageReport& report);
    // Hands a report to the stage callback, outside the lock.
    void report_stage(const StageReport& report);

    FrameRange range_;
    std::optional<int> expected_;
    StageCallback stage_cb_;
    mutable QMutex stage_lock_;
    StageReport cur_;
    StageReport last_reported_;
    bool reported_any_ = false;
    QList<int> rendered_frames_; // sorted, distinct frame numbers
    int unnumbered_frames_ = 0;  // counted from "Writing" lines that name no frame
    QString last_unnumbered_file_;
    bool last_unnumbered_open_ = false; // started writing, not counted yet
    int frames_rendered_ = 0;
    std::optional<int> new_frame_;
    std::optional<double> new_took_;
    std::optional<double> pending_took_; // seconds said by lines that counted no frame yet
    int reported_frames_ = -1;           // the count last reported with Rendering; -1 before it
    qint64 last_sec_ = -1;
    std::string lower_; // scratch for handle_raw_line
};

} // namespace morvane
