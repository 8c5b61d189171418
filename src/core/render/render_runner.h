#pragma once

#include "core/render/output_follower.h"
#include "core/render/process_list.h"
#include "core/render/stop_event.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace morvane {

// Seams for tests and benchmarks; the defaults are what the program uses.
struct RenderOptions {
    // Seconds on a steady clock; the watchdog measures from the launch with it.
    std::function<double()> clock;
    int watchdog_interval_ms = 250;
    // A render that prints nothing for this many seconds is ended as stalled; 0 never.
    double stall_timeout = 0;
    // A file of this attempt's own that also takes the render's log section (its header,
    // command line, output lines and end), appended to; empty for none. Failing to open it
    // costs one day-log line, never the render.
    QString attempt_log;
    // Told each numbered frame's time as Nuke said it, before the frame's progress call.
    TookCallback frame_took;
};

// What one render gave.
struct RenderResult {
    int frames_rendered = 0;
    int return_code = 0;
    // Set when reading the child's output failed; the child was killed.
    std::optional<QString> failure;
    // The first error line the render printed (trimmed), empty when none.
    QString first_error;
    // It printed a licence failure.
    bool licence_failure = false;
    // It printed nothing for the stall time-out and was ended with its group.
    bool stalled = false;
    // Why the program could not be started (naming it), empty when it ran.
    QString launch_error;
};

// Renders one script through the Nuke executable and blocks until the child has ended.
// Logs the command line and every output line, counts frames, reports stages, notes error
// lines, and kills the child's group when `stop_event` is set or the child stalls. A launch
// failure gives (0, -1) and its `launch_error`.
RenderResult run_render(const QString& cmd, const QString& nk, int first, int last,
                        const QString& node, const ProgressCallback& progress_cb,
                        const StageCallback& stage_cb, const QString& log_path,
                        const StopEvent& stop_event, ProcessList* processes,
                        const QStringList& extra_flags,
                        std::optional<int> expected_frames = std::nullopt,
                        const RenderOptions& options = {});

} // namespace morvane
