#pragma once

#include "core/history/history_store.h"
#include "core/render/frame_spans.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace morvane {

// One bar of a batch's timeline: an attempt at a task (or a chunk of it), or the task itself
// when no attempt was recorded.
struct TimelineBar {
    int lane = 0;
    qint64 task_id = 0;
    int number = 0; // the task's row when it started, 1-based
    QString script;
    int first = 0; // the frames this bar rendered
    int last = 0;
    int retry = 0;
    bool retried = false; // an earlier attempt that a retry followed
    QString verdict;      // the task's: "done", "failed", "cancelled"; empty while it ran
    QString reason;
    QString status;
    QString error; // the attempt's first error line
    QDateTime start;
    QDateTime end;
};

// What the timeline picture shows: one lane per worker (lanes named empty) or per Slurm node.
struct Timeline {
    QStringList lanes;
    QList<TimelineBar> bars;
    QDateTime start; // the earliest start and the latest end of its bars
    QDateTime end;
};

// Puts each interval [start, end) on the first lane that is free at its start, taking them in
// the order of their starts (ties: the shorter first); an interval that starts as another
// ends shares its lane. Gives each interval's lane, in the input's order.
QList<int> assign_lanes(const QList<std::pair<qint64, qint64>>& intervals);

// The timeline of a batch: a bar per attempt that has a start (per task when a task has none);
// lanes per Slurm node when the attempts name nodes, else greedy worker lanes. A bar without
// an end ends where its task ended, or at its start.
Timeline build_timeline(const QList<HistoryTask>& tasks, const QList<HistoryAttempt>& attempts);

// One frame's render time.
struct FrameTime {
    int number = 0;
    std::optional<double> seconds; // none when no earlier report of its attempt measures it
    bool from_nuke = false;        // Nuke's own "took N seconds"
    bool slow = false;             // more than SLOW_FACTOR times the median
};

// What the frame-times picture shows.
struct FrameTimes {
    static constexpr double SLOW_FACTOR = 2.0;
    int first = 0;
    int last = 0;
    QList<FrameTime> frames;  // by frame number, each frame once
    QList<FrameSpan> missing; // frames of the range never reported
    double median = 0.0;      // of the measured times
    long long missing_count() const;
};

// A task's frame times from its frame reports: Nuke's "took N seconds" when recorded, else the
// seconds since the previous report of the same attempt (none for an attempt's first report:
// its time holds the script's loading). A report recorded without its attempt is given the one
// of `attempts` whose frames hold it and that started last before it, so that a retry or a
// chunk running beside another is still measured on its own. A frame reported twice (a retry)
// keeps its last report. Frames of [first, last] never reported are missing; reports outside it
// are left out. Frames above SLOW_FACTOR times the median time are slow.
FrameTimes frame_times(const QList<HistoryFrame>& frames, int first, int last,
                       const QList<HistoryAttempt>& attempts = {});

} // namespace morvane
