#pragma once

#include "core/engine/render_engine.h"
#include "core/engine/verdict.h"

#include <QDateTime>
#include <optional>

namespace morvane {

// How one attempt at a job (or a chunk of it) ended, as every engine judges it.
struct AttemptEnd {
    Verdict verdict;
    QStringList notes;       // the attempt's log lines
    bool unverified = false; // some output could not be checked (the notes said so, if asked)
    // The job's result when it ends here; none when its `verdict.retry_spans` are tried again.
    std::optional<JobResult> result;
};

// Checks the outputs of `spans` of the script's Write node (every enabled one for an empty
// name) written since `run_start`, judges the attempt, and decides between another attempt and
// the job's end. `counted` is the frames the job counted over its attempts; `attempt` is 0 for
// the first.
AttemptEnd end_attempt(const QString& nk, const QString& node, const QList<FrameSpan>& spans,
                       const QDateTime& run_start, const AttemptOutcome& outcome,
                       const VerdictRules& rules, int task_number, int attempt, long long counted,
                       bool say_unverified);

// The stage a row shows for a stage of one of its renders, or none when the row keeps what it
// shows: a chunked row, once it counts frames, shows its combined count rather than a chunk's
// own stages; a retry shows "重试 k/N" until Nuke is up.
std::optional<StageReport> row_stage(const StageReport& report, bool chunked, long long row_counted,
                                     int attempt, int retries);

} // namespace morvane
