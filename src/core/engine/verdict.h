#pragma once

#include "core/render/output_check.h"
#include "core/render/render_runner.h"
#include "core/tasks/task_status.h"

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace morvane {

// How strictly a batch judges its renders, and how often it tries again.
struct VerdictRules {
    static constexpr int MAX_RETRIES = 10;
    static constexpr int DEFAULT_STALL_TIMEOUT = 1800;

    bool errors_fail = true; // an error line fails a task even when its frames are all there
    int retries = 1;         // further attempts at a failed task, 0..MAX_RETRIES
    int stall_timeout = DEFAULT_STALL_TIMEOUT; // seconds without output; 0 never
    double licence_wait = 30;                  // seconds before retrying after a licence failure
    bool verify_pixels = false; // the frame check decodes every pixel, not only the structure
};

// The rules as the settings store holds them; values out of range are brought into it.
VerdictRules read_verdict_rules(const QSettings& s);

// Why an attempt at a task failed, most telling first.
enum class Failure {
    None,
    Licence,       // a licence line, or exit code 100
    Stalled,       // silent for the stall time-out, ended
    MissingFrames, // frames of its range have no fresh file
    BadFrames,     // frames of its range have a fresh file that does not read whole
    Errors,        // it printed error lines
    Run,           // it could not start, exited non-zero, crashed, or rendered nothing
};

// What the Nuke calls of one attempt gave, gathered.
struct AttemptOutcome {
    int calls = 0;
    int code = 0;           // the last non-zero exit code, or 0
    int frames_counted = 0; // frames the output named
    QString first_error;    // the first error line of any call
    bool licence_failure = false;
    bool stalled = false;
    bool run_failed = false; // a call could not start or its output could not be read
    QString launch_error;    // why the first call that could not start did not (naming it)

    void add(const RenderResult& r);
};

// The verdict on one attempt.
struct Verdict {
    Failure failure = Failure::None;
    // The frames to render again: the missing and bad ones, the whole job when its outputs
    // could not be checked, none when everything checked out or nothing is missing or bad.
    QList<FrameSpan> retry_spans;
};

// Judges an attempt from what its calls printed and what its outputs hold. An attempt whose
// outputs were checked complete passes even without frame lines; error lines fail it unless
// `rules.errors_fail` is off and the outputs checked out complete. A program that could not be
// started fails it with nothing to retry: another attempt would fail alike.
Verdict judge_attempt(const AttemptOutcome& outcome, const OutputCheck& outputs,
                      const QList<FrameSpan>& job_spans, const VerdictRules& rules);

// The status a task ends with after its last attempt, `missing` frames without a fresh file and
// `bad` frames with a damaged one; `checked` false when some of its outputs could not be checked.
TaskStatus status_of(Failure failure, long long missing, bool checked = true, long long bad = 0);

// The more telling of two failures; None only when both are.
Failure worse_failure(Failure a, Failure b);

// Log lines about an attempt, for task `task_number` (1-based): the first error line, the
// missing and bad frames (with the first damaged file and why), a stall, and (when
// `say_unverified`) why the outputs were not checked.
QStringList verdict_notes(int task_number, const AttemptOutcome& outcome,
                          const OutputCheck& outputs, const VerdictRules& rules,
                          bool say_unverified);

// "任务{n} 第{k}次重试：帧 {frames}".
QString retry_note(int task_number, int attempt, const QList<FrameSpan>& spans);

// "{m} 个任务失败（缺帧 2，坏帧 1，报错 1）" for the failed statuses among `statuses`; empty when
// none failed in its render.
QString failure_summary(const QList<TaskStatus>& statuses);

} // namespace morvane
