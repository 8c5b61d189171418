/*
 * Judges how one attempt at a job's frames ended and decides whether it ends the job or is tried
 * again; it also picks the stage a row shows for one of its renders. end_attempt checks the
 * outputs, judges the attempt and builds a JobResult only when no retry follows.
 */
#include "core/engine/attempts.h"

#include "core/render/output_check.h"

#include <algorithm>

namespace morvane {

AttemptEnd end_attempt(const QString& nk, const QString& node, const QList<FrameSpan>& spans,
                       const QDateTime& run_start, const AttemptOutcome& outcome,
                       const VerdictRules& rules, int task_number, int attempt, long long counted,
                       bool say_unverified) {
    const OutputCheck outputs =
        check_job_outputs(nk, node, spans, run_start,
                          rules.verify_pixels ? ContentCheck::Pixels : ContentCheck::Structure);
    AttemptEnd end;
    end.verdict = judge_attempt(outcome, outputs, spans, rules);
    end.notes = verdict_notes(task_number, outcome, outputs, rules, say_unverified);
    end.unverified = !outputs.reason.isEmpty() || !outputs.content_note.isEmpty();
    // With retries 2, attempts 0 and 1 return without a result when they fail with spans to retry,
    // and attempt 2 ends the job, so its result reports 3 attempts.
    const int retries = std::clamp(rules.retries, 0, VerdictRules::MAX_RETRIES);
    if (end.verdict.failure != Failure::None && attempt < retries &&
        !end.verdict.retry_spans.isEmpty())
        return end;
    JobResult r;
    r.frames = int(counted);
    r.code = outcome.code;
    r.missing = outputs.missing_frames.size();
    r.bad = outputs.bad_frames.size();
    r.failure = end.verdict.failure;
    r.checked = !outputs.unresolved;
    r.status = status_of(end.verdict.failure, r.missing, r.checked, r.bad);
    r.notes = end.notes;
    r.attempts = attempt + 1;
    end.result = r;
    return end;
}

std::optional<StageReport> row_stage(const StageReport& report, bool chunked, long long row_counted,
                                     int attempt, int retries) {
    const Stage s = report.stage;
    // A chunked row keeps showing its combined count: a chunk's render stages are dropped once the
    // row counts frames, and Rendering always.
    if (chunked && is_render_stage(s) && (row_counted > 0 || s == Stage::Rendering))
        return std::nullopt;
    if (attempt > 0 && (s == Stage::Preparing || s == Stage::Launching))
        return StageReport::retry(attempt, retries);
    return report;
}

} // namespace morvane
