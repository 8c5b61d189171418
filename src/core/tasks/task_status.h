#pragma once

#include <QString>

namespace morvane {

// Where a task stands: waiting, running at a stage, or ended one way or another.
struct TaskStatus {
    enum class Kind { Waiting, Running, Done, Failed, Cancelled };
    // Why a task failed: its render (the run failed, printed errors, had no licence, left
    // frames missing, stalled), or a row that could not be turned into a job or would write the
    // files of another.
    enum class Reason {
        Render,
        ScriptMissing,
        BadFirst,
        BadLast,
        BadRange,
        Errors,
        Licence,
        Missing, // `detail` holds the number of missing frames
        Stalled,
        Overlap, // refused: `detail` holds the task whose outputs it would overwrite
        Submit,  // a farm job that never reached the cluster
    };

    Kind kind = Kind::Waiting;
    QString stage;  // running: the stage name ("渲染中")
    QString detail; // running: the stage's detail, possibly empty
    Reason reason = Reason::Render;
    bool unchecked = false; // done, but some of its output files could not be checked

    static TaskStatus waiting() { return {}; }
    // A running task at the stage of a stage text "{stage} · {detail}".
    static TaskStatus running(const QString& stage_text);
    // Done; `checked` false when its outputs could not all be checked.
    static TaskStatus done(bool checked = true) {
        return {Kind::Done, {}, {}, Reason::Render, !checked};
    }
    static TaskStatus failed(Reason why = Reason::Render) {
        return {Kind::Failed, {}, {}, why, false};
    }
    static TaskStatus missing_frames(long long count) {
        return {Kind::Failed, {}, QString::number(count), Reason::Missing, false};
    }
    // Refused at the start: its outputs overlap those of task `other` (1-based).
    static TaskStatus output_overlap(int other) {
        return {Kind::Failed, {}, QString::number(other), Reason::Overlap, false};
    }
    // Failed in its render rather than refused at the start.
    bool failed_in_render() const;
    static TaskStatus cancelled() { return {Kind::Cancelled, {}, {}, Reason::Render, false}; }

    // Ended for good as far as a stop is concerned: done, failed in its render (or reporting a
    // failure stage), or cancelled. Rows refused at the start are not.
    bool has_ended() const;

    bool operator==(const TaskStatus&) const = default;
};

// The status text shown in the table: "等待", "渲染中 · 3/10", "完成", "完成 · 未核对", "失败",
// "失败 · 缺帧 2", "脚本不存在", "与任务2 输出重叠", …
QString status_text(const TaskStatus& status);

// The background of a status as "#RRGGBB", or an empty text for a stage without a colour.
QString status_colour(const TaskStatus& status);

// Background colour of a stage or status name, or an empty text when it has none.
QString stage_colour(const QString& base);

} // namespace morvane
