/*
 * Builds the data behind two history pictures from recorded tasks, attempts and frame reports.
 * build_timeline turns each started attempt, or a started task with no attempt, into a bar
 * carrying its task's verdict. It marks attempts that a later attempt at the same frames
 * superseded, then groups bars by Slurm node when any bar names one and stacks each group with
 * assign_lanes. frame_times takes frame reports in time order, gives each report an attempt, and
 * times each frame by its recorded time or by the gap since its attempt's previous report, then
 * derives the median, the slow flags and the unreported spans.
 */
#include "core/history/history_charts.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace morvane {

QList<int> assign_lanes(const QList<std::pair<qint64, qint64>>& intervals) {
    QList<int> order(intervals.size());
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted rather than the intervals, so each lane can be written back at its input
    // position; stable_sort keeps identical intervals in input order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (intervals[a].first != intervals[b].first)
            return intervals[a].first < intervals[b].first;
        return intervals[a].second < intervals[b].second;
    });
    QList<int> lanes(intervals.size(), 0);
    QList<qint64> lane_end; // where each lane's last interval ends
    for (int i : order) {
        const qint64 start = intervals[i].first;
        // An end before its start is raised to the start, so a reversed interval takes no time and
        // blocks no later one.
        const qint64 end = std::max(start, intervals[i].second);
        int lane = 0;
        // The first lane whose last end is at or before the start is reused: [0,10) and [10,20)
        // share lane 0, while [0,10) and [5,8) take lanes 0 and 1. Only a lane's last end matters,
        // because starts arrive in ascending order.
        while (lane < lane_end.size() && lane_end[lane] > start)
            ++lane;
        if (lane == lane_end.size())
            lane_end.append(end);
        else
            lane_end[lane] = end;
        lanes[i] = lane;
    }
    return lanes;
}

Timeline build_timeline(const QList<HistoryTask>& tasks, const QList<HistoryAttempt>& attempts) {
    QHash<qint64, int> task_index;
    for (int i = 0; i < tasks.size(); ++i)
        task_index.insert(tasks[i].id, i);
    // The last attempt at each task's chunk (its frames) carries the task's verdict; earlier
    // attempts at the same frames were retried.
    using Chunk = std::tuple<qint64, int, int>;
    // Keyed by task and frame range; the highest attempt id in a chunk counts as its last.
    // Attempts without a start or with a task not in `tasks` are skipped here and in the bar loop
    // below, so they neither make bars nor mark their task attempted.
    QMap<Chunk, qint64> last_attempt;
    QSet<qint64> attempted;
    for (const HistoryAttempt& a : attempts) {
        if (!a.started.isValid() || !task_index.contains(a.task_id))
            continue;
        // operator[] inserts 0 for a new chunk, so std::max takes the attempt's id on first sight.
        qint64& last = last_attempt[Chunk{a.task_id, a.first, a.last}];
        last = std::max(last, a.id);
        attempted.insert(a.task_id);
    }
    Timeline out;
    QList<QString> nodes; // each bar's Slurm node
    bool by_node = false;
    auto add_bar = [&](const HistoryTask& t, TimelineBar bar, const QString& node) {
        bar.task_id = t.id;
        bar.number = t.number;
        bar.script = t.script;
        bar.verdict = t.verdict;
        bar.reason = t.reason;
        bar.status = t.status;
        if (!bar.end.isValid() || bar.end < bar.start)
            bar.end = t.ended.isValid() && t.ended >= bar.start ? t.ended : bar.start;
        out.bars.append(bar);
        nodes.append(node);
        // Once any bar names a node, every bar is grouped by node, and bars without one form a
        // group named empty.
        by_node = by_node || !node.isEmpty();
    };
    for (const HistoryAttempt& a : attempts) {
        const auto it = task_index.constFind(a.task_id);
        if (!a.started.isValid() || it == task_index.constEnd())
            continue;
        TimelineBar bar;
        bar.first = a.first;
        bar.last = a.last;
        bar.retry = a.retry;
        bar.retried = a.id != last_attempt.value(Chunk{a.task_id, a.first, a.last});
        bar.error = a.first_error;
        bar.start = a.started;
        bar.end = a.ended;
        add_bar(tasks[*it], bar, a.slurm_node);
    }
    // A task with at least one kept attempt gets no bar of its own.
    for (const HistoryTask& t : tasks) {
        if (attempted.contains(t.id) || !t.started.isValid())
            continue;
        TimelineBar bar;
        bar.first = t.first;
        bar.last = t.last;
        bar.start = t.started;
        bar.end = t.ended;
        add_bar(t, bar, QString());
    }
    // Lanes: greedy within each node (one node may run several chunks at once), nodes by name.
    QMap<QString, QList<int>> groups;
    for (int i = 0; i < out.bars.size(); ++i)
        groups[by_node ? nodes[i] : QString()].append(i);
    for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
        QList<std::pair<qint64, qint64>> intervals;
        for (int i : g.value())
            intervals.append(
                {out.bars[i].start.toMSecsSinceEpoch(), out.bars[i].end.toMSecsSinceEpoch()});
        const QList<int> lanes = assign_lanes(intervals);
        // Each group appends as many lane names as it needs lanes, all equal to its key, so
        // out.lanes[bar.lane] names the bar's node. Example: node "a" needs 2 lanes and "b" 1,
        // giving ["a","a","b"], and b's bars get lane 2.
        const int base = int(out.lanes.size());
        int count = 0;
        for (int k = 0; k < lanes.size(); ++k) {
            out.bars[g.value()[k]].lane = base + lanes[k];
            count = std::max(count, lanes[k] + 1);
        }
        for (int k = 0; k < count; ++k)
            out.lanes.append(g.key());
    }
    for (const TimelineBar& b : out.bars) {
        if (!out.start.isValid() || b.start < out.start)
            out.start = b.start;
        if (!out.end.isValid() || b.end > out.end)
            out.end = b.end;
    }
    return out;
}

long long FrameTimes::missing_count() const {
    long long n = 0;
    for (const FrameSpan& s : missing)
        n += s.frames();
    return n;
}

namespace {

// The attempt a report without one came from: of the attempts whose frames hold its frame and
// that had started by then, the last to start; 0 when none.
qint64 attempt_of(const HistoryFrame& f, const QList<HistoryAttempt>& attempts) {
    // Among attempts with equal starts, the later one in the list wins because of >=.
    const HistoryAttempt* found = nullptr;
    for (const HistoryAttempt& a : attempts) {
        if (!f.number || *f.number < a.first || *f.number > a.last || !a.started.isValid() ||
            a.started > f.reported)
            continue;
        if (!found || a.started >= found->started)
            found = &a;
    }
    return found ? found->id : 0;
}

} // namespace

FrameTimes frame_times(const QList<HistoryFrame>& frames, int first, int last,
                       const QList<HistoryAttempt>& attempts) {
    FrameTimes out;
    out.first = first;
    out.last = last;
    // Reports whose attempt is 0 (none recorded and none found) share one entry, so they are timed
    // against each other.
    QHash<qint64, QDateTime> since; // per attempt: its last report
    // Reports in the order they came (the list's order breaks ties).
    QList<int> order(frames.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return frames[a].reported < frames[b].reported; });
    const bool ranged = first <= last;
    QMap<int, FrameTime> by_number;
    for (int i : order) {
        const HistoryFrame& f = frames[i];
        const qint64 attempt = f.attempt_id != 0 ? f.attempt_id : attempt_of(f, attempts);
        std::optional<double> seconds;
        const auto prev = since.constFind(attempt);
        // The gap is taken and `since` updated before the range check, so a report outside the
        // range still starts the next gap of its attempt. Example: attempt 7 reports at 10.0 s and
        // 12.5 s, giving 2.5 seconds; a negative gap counts as 0.
        if (prev != since.constEnd() && prev->isValid() && f.reported.isValid())
            seconds = std::max<qint64>(0, prev->msecsTo(f.reported)) / 1000.0;
        if (f.reported.isValid())
            since.insert(attempt, f.reported);
        if (!f.number || (ranged && (*f.number < first || *f.number > last)))
            continue;
        FrameTime t;
        t.number = *f.number;
        // A time that is not a finite number of seconds is not believed (the file is outside
        // input): the gap between reports stands in.
        if (f.took && std::isfinite(*f.took) && *f.took >= 0.0) {
            t.seconds = *f.took;
            t.from_nuke = true;
        } else {
            t.seconds = seconds;
        }
        // Reports arrive in time order, so a frame reported twice keeps its later report.
        by_number.insert(t.number, t);
    }
    out.frames = by_number.values();
    std::vector<double> known;
    for (const FrameTime& t : out.frames) {
        if (t.seconds)
            known.push_back(*t.seconds);
    }
    if (!known.empty()) {
        std::sort(known.begin(), known.end());
        const size_t n = known.size();
        // Example: times 1, 2, 3 and 10 give a median of (2+3)/2 = 2.5, so with SLOW_FACTOR 2 only
        // the 10-second frame is slow.
        out.median = n % 2 ? known[n / 2] : (known[n / 2 - 1] + known[n / 2]) / 2.0;
    }
    for (FrameTime& t : out.frames)
        t.slow = out.median > 0.0 && t.seconds && *t.seconds > FrameTimes::SLOW_FACTOR * out.median;
    if (ranged) {
        // The gaps between reported frames, walked in order: bounded by the reports, whatever
        // the range's length.
        long long next = first;
        for (const FrameTime& t : out.frames) {
            if (t.number > next)
                out.missing.append({int(next), t.number - 1});
            next = (long long)t.number + 1;
        }
        if (next <= last)
            out.missing.append({int(next), last});
    }
    return out;
}

} // namespace morvane
