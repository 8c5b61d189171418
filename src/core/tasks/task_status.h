#pragma once

#include "core/render/stage.h"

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
        Missing,   // `missing` holds the number of missing frames
        BadFrames, // `bad` holds the number of frames whose files do not read whole
        Stalled,
        Overlap, // refused: `other` holds the task whose outputs it would overwrite
        Submit,  // a farm job that never reached the cluster
    };

    Kind kind = Kind::Waiting;
    StageReport stage; // running: where it stands
    Reason reason = Reason::Render;
    bool unchecked = false; // done, but some of its output files could not be checked
    long long missing = 0;  // Missing: the frames missing
    long long bad = 0;      // BadFrames: the frames whose files are damaged
    int other = 0;          // Overlap: the task (1-based) whose outputs it would overwrite

    static TaskStatus waiting() { return {}; }
    static TaskStatus running(const StageReport& stage) {
        TaskStatus s;
        s.kind = Kind::Running;
        s.stage = stage;
        return s;
    }
    // Done; `checked` false when its outputs could not all be checked.
    static TaskStatus done(bool checked = true) {
        TaskStatus s;
        s.kind = Kind::Done;
        s.unchecked = !checked;
        return s;
    }
    static TaskStatus failed(Reason why = Reason::Render) {
        TaskStatus s;
        s.kind = Kind::Failed;
        s.reason = why;
        return s;
    }
    static TaskStatus missing_frames(long long count) {
        TaskStatus s = failed(Reason::Missing);
        s.missing = count;
        return s;
    }
    static TaskStatus bad_frames(long long count) {
        TaskStatus s = failed(Reason::BadFrames);
        s.bad = count;
        return s;
    }
    // Refused at the start: its outputs overlap those of task `other` (1-based).
    static TaskStatus output_overlap(int other) {
        TaskStatus s = failed(Reason::Overlap);
        s.other = other;
        return s;
    }
    // Failed in its render rather than refused at the start.
    bool failed_in_render() const;
    static TaskStatus cancelled() {
        TaskStatus s;
        s.kind = Kind::Cancelled;
        return s;
    }

    // Ended for good as far as a stop is concerned: done, failed in its render (or reporting a
    // failure stage), or cancelled. Rows refused at the start are not.
    bool has_ended() const;

    bool operator==(const TaskStatus&) const = default;
};

// The status text shown in the table: "等待", "渲染中 · 3/10", "完成", "完成 · 未核对", "失败",
// "失败 · 缺帧 2", "失败 · 坏帧 1", "脚本不存在", "与任务2 输出重叠", …
QString status_text(const TaskStatus& status);

} // namespace morvane
