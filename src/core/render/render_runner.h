#pragma once

#include "core/render/process_list.h"
#include "core/render/stop_event.h"

#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <optional>

namespace morvane {

using ProgressCallback = std::function<void()>;
using StageCallback = std::function<void(const QString&)>;

// Stage and frame bookkeeping of one render, fed with output lines and watchdog passes.
// Kept apart from the process so that its rules can be exercised line by line.
class RenderState {
public:
    RenderState(std::optional<int> expected_frames, StageCallback stage_cb);

    // Stores and reports a stage following the rank rules; "失败" is terminal.
    void emit_stage(const QString& base, const QString& detail = QString(), bool force = false);
    // Classifies one output line; returns how many times progress_cb is owed (0 or 1).
    int handle_line(const QString& line);
    // The same for a line as read from the child, decoded with the system's encoding. Pure
    // ASCII lines skip every pattern whose key word they lack, which keeps a chatty child cheap.
    int handle_raw_line(const QByteArray& raw);
    // One watchdog pass, `dt` seconds after launch.
    void watchdog_pass(double dt);

    int frames_rendered() const { return frames_rendered_; }
    QString current_text() const;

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

    std::optional<int> expected_;
    StageCallback stage_cb_;
    mutable QMutex stage_lock_;
    QString cur_base_;
    QString cur_text_;
    QList<int> rendered_frames_; // sorted, distinct
    int frames_rendered_ = 0;
    bool seen_frame_line_ = false;
    qint64 last_sec_ = -1;
    QRegularExpression patt_frame_;
    QRegularExpression patt_write_;
    QRegularExpression patt_script_;
    QRegularExpression patt_plugin_;
    QRegularExpression patt_prepare_;
};

// Seams for tests and benchmarks; the defaults are what the program uses.
struct RenderOptions {
    // Seconds on a steady clock; the watchdog measures from the launch with it.
    std::function<double()> clock;
    int watchdog_interval_ms = 250;
};

// What one render gave.
struct RenderResult {
    int frames_rendered = 0;
    int return_code = 0;
    // Set when reading the child's output failed; the child was killed.
    std::optional<QString> failure;
};

// Renders one script through the Nuke executable and blocks until the child has ended.
// Logs the command line and every output line, counts frames, reports stages, and kills
// the child when `stop_event` is set. A launch failure gives (0, -1).
RenderResult run_render(const QString& cmd, const QString& nk, int first, int last,
                        const QString& node, const ProgressCallback& progress_cb,
                        const StageCallback& stage_cb, const QString& log_path,
                        const StopEvent& stop_event, ProcessList* processes,
                        const QStringList& extra_flags,
                        std::optional<int> expected_frames = std::nullopt,
                        const RenderOptions& options = {});

} // namespace morvane
