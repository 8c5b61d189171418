/*
 * Turns what an attempt's Nuke calls printed, and what its outputs hold, into a failure kind and
 * the frames to render again. It also builds the translated log lines and the batch's failure
 * summary. AttemptOutcome::add gathers each call of an attempt, and judge_attempt then judges the
 * gathered outcome. worse_failure and status_of turn failures into a task's final status, relying
 * on the declared order of Failure. The rules come from the settings store with their values
 * clamped.
 */
#include "core/engine/verdict.h"

#include "core/settings/settings_store.h"

#include <QCoreApplication>
#include <QMap>
#include <algorithm>

namespace morvane {

namespace {

// An exit with this code is judged a licence failure, just like a licence line.
constexpr int LICENCE_EXIT_CODE = 100;
// Longest part of the first error line that goes into a note, in characters.
constexpr qsizetype MAX_NOTE_LINE = 200;

QString reason_label(TaskStatus::Reason r) {
    switch (r) {
    case TaskStatus::Reason::Errors:
        return QCoreApplication::translate("morvane::Verdict", "报错");
    case TaskStatus::Reason::Licence:
        return QCoreApplication::translate("morvane::Verdict", "无许可");
    case TaskStatus::Reason::Missing:
        return QCoreApplication::translate("morvane::Verdict", "缺帧");
    case TaskStatus::Reason::BadFrames:
        return QCoreApplication::translate("morvane::Verdict", "坏帧");
    case TaskStatus::Reason::Stalled:
        return QCoreApplication::translate("morvane::Verdict", "卡住");
    // Run, and any reason not named above, get the generic label.
    default:
        return QCoreApplication::translate("morvane::Verdict", "运行失败");
    }
}

} // namespace

// Each value keeps its default when the store lacks it. Retries are clamped to 0..10, and a
// negative stall time-out becomes 0 (never). licence_wait is not read here and stays 30.
VerdictRules read_verdict_rules(const QSettings& s) {
    VerdictRules r;
    r.errors_fail = read_bool(s, keys::ERRORS_FAIL, r.errors_fail);
    r.retries = std::clamp(read_int(s, keys::RETRIES, r.retries), 0, VerdictRules::MAX_RETRIES);
    r.stall_timeout = std::max(0, read_int(s, keys::STALL_TIMEOUT, r.stall_timeout));
    r.verify_pixels = read_bool(s, keys::VERIFY_PIXELS, r.verify_pixels);
    return r;
}

// The flags stick once set. code keeps the last non-zero exit code, and first_error and
// launch_error keep the first non-empty value. A return code of -1 also counts as a failed run.
void AttemptOutcome::add(const RenderResult& r) {
    ++calls;
    if (r.return_code != 0)
        code = r.return_code;
    frames_counted += r.frames_rendered;
    if (first_error.isEmpty())
        first_error = r.first_error;
    licence_failure = licence_failure || r.licence_failure;
    stalled = stalled || r.stalled;
    run_failed = run_failed || r.failure.has_value() || r.return_code == -1;
    if (launch_error.isEmpty())
        launch_error = r.launch_error;
}

Verdict judge_attempt(const AttemptOutcome& o, const OutputCheck& outputs,
                      const QList<FrameSpan>& job_spans, const VerdictRules& rules) {
    const bool complete = outputs.verdict == OutputVerdict::Complete;
    Verdict v;
    // Returns with no retry spans, so nothing is rendered again for a program that cannot start.
    if (!o.launch_error.isEmpty()) {
        v.failure = Failure::Run;
        return v;
    }
    // The first matching check wins. For example, a stalled attempt that also left frames missing
    // is judged Stalled.
    if (o.licence_failure || o.code == LICENCE_EXIT_CODE)
        v.failure = Failure::Licence;
    else if (o.stalled)
        v.failure = Failure::Stalled;
    else if (!outputs.missing_frames.isEmpty())
        v.failure = Failure::MissingFrames;
    else if (!outputs.bad_frames.isEmpty())
        v.failure = Failure::BadFrames;
    else if (!o.first_error.isEmpty() && (rules.errors_fail || !complete))
        v.failure = Failure::Errors;
    else if (o.run_failed || o.code != 0 || (!complete && o.frames_counted <= 0))
        v.failure = Failure::Run;
    if (v.failure == Failure::None)
        return v;
    // Frames that checked out are never rendered again.
    if (outputs.verdict == OutputVerdict::Incomplete)
        v.retry_spans = frame_spans(frames_to_render_again(outputs));
    else if (outputs.verdict == OutputVerdict::Unverifiable)
        v.retry_spans = job_spans;
    return v;
}

// Relies on the enum order, where a smaller value is more telling. None is handled first because
// it is the smallest value. For example, Errors against Licence gives Licence.
Failure worse_failure(Failure a, Failure b) {
    if (a == Failure::None)
        return b;
    if (b == Failure::None)
        return a;
    return std::min(a, b);
}

TaskStatus status_of(Failure failure, long long missing, bool checked, long long bad) {
    switch (failure) {
    case Failure::None:
        return TaskStatus::done(checked);
    case Failure::Licence:
        return TaskStatus::failed(TaskStatus::Reason::Licence);
    case Failure::Stalled:
        return TaskStatus::failed(TaskStatus::Reason::Stalled);
    case Failure::MissingFrames:
        return TaskStatus::missing_frames(missing);
    case Failure::BadFrames:
        return TaskStatus::bad_frames(bad);
    case Failure::Errors:
        return TaskStatus::failed(TaskStatus::Reason::Errors);
    // Run falls through to the reasonless failed status.
    case Failure::Run:
        break;
    }
    return TaskStatus::failed();
}

QStringList verdict_notes(int n, const AttemptOutcome& o, const OutputCheck& outputs,
                          const VerdictRules& rules, bool say_unverified) {
    // Lines come in a fixed order: launch error, first error, missing frames, bad frames, content
    // note, unchecked reason, stall.
    QStringList notes;
    if (!o.launch_error.isEmpty())
        notes << QCoreApplication::translate("morvane::Verdict", "任务%1 无法启动：%2")
                     .arg(n)
                     .arg(o.launch_error);
    if (!o.first_error.isEmpty())
        notes << QCoreApplication::translate("morvane::Verdict", "任务%1 报错：%2")
                     .arg(n)
                     .arg(o.first_error.left(MAX_NOTE_LINE));
    if (!outputs.missing_frames.isEmpty()) {
        notes << QCoreApplication::translate("morvane::Verdict", "任务%1 缺帧 %n：%2", nullptr,
                                             int(outputs.missing_frames.size()))
                     .arg(n)
                     .arg(frame_ranges_text(outputs.missing_frames));
    }
    if (!outputs.bad_frames.isEmpty()) {
        notes << QCoreApplication::translate("morvane::Verdict", "任务%1 坏帧 %n：%2", nullptr,
                                             int(outputs.bad_frames.size()))
                     .arg(n)
                     .arg(frame_ranges_text(outputs.bad_frames));
        // Using the multi-argument arg fills all three at once, so a "%" inside a file name or
        // reason is not substituted again.
        notes << QCoreApplication::translate("morvane::Verdict", "任务%1 坏帧文件 %2：%3")
                     .arg(QString::number(n), outputs.first_bad_file, outputs.first_bad_reason);
    }
    if (say_unverified && !outputs.content_note.isEmpty())
        notes << QCoreApplication::translate("morvane::Verdict", "任务%1 %2",
                                             "a task and why its movie was not fully checked")
                     .arg(QString::number(n), outputs.content_note);
    if (say_unverified && !outputs.reason.isEmpty())
        notes << QCoreApplication::translate("morvane::Verdict", "任务%1 输出未核对：%2")
                     .arg(n)
                     .arg(outputs.reason);
    // %n takes the stall time-out, so the seconds are pluralised by the translation.
    if (o.stalled)
        notes << QCoreApplication::translate("morvane::Verdict", "任务%1 卡住 %n 秒无输出，已结束",
                                             nullptr, rules.stall_timeout)
                     .arg(n);
    return notes;
}

QString retry_note(int n, int attempt, const QList<FrameSpan>& spans) {
    return QCoreApplication::translate("morvane::Verdict", "任务%1 第%2次重试：帧 %3")
        .arg(n)
        .arg(attempt)
        .arg(spans_text(spans));
}

QString failure_summary(const QList<TaskStatus>& statuses) {
    // The map is keyed by the reason's int value, so the parts come in ascending reason order.
    QMap<int, int> by_reason; // in the order of the reasons
    int failed = 0;
    for (const TaskStatus& s : statuses) {
        // Only statuses that failed in their render are counted.
        if (!s.failed_in_render())
            continue;
        ++failed;
        ++by_reason[int(s.reason)];
    }
    if (failed == 0)
        return QString();
    QStringList parts;
    for (auto it = by_reason.constBegin(); it != by_reason.constEnd(); ++it)
        parts << QCoreApplication::translate("morvane::Verdict", "%1 %2",
                                             "a failure reason and its count")
                     .arg(reason_label(TaskStatus::Reason(it.key())))
                     .arg(*it);
    // %n is the failed count. For example, two Missing and one Errors give 3, with the reason
    // parts joined by the translated separator.
    return QCoreApplication::translate("morvane::Verdict", "%n 个任务失败（%1）", nullptr, failed)
        .arg(parts.join(
            QCoreApplication::translate("morvane::Verdict", "，", "between failure reasons")));
}

} // namespace morvane
