#pragma once

#include <QMutex>
#include <QRegularExpression>
#include <QString>
#include <functional>
#include <optional>

namespace morvane {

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

} // namespace morvane
