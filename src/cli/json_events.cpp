/*
 * Builds the JSON objects of the --json events and writes each one as a single compact line. Each
 * *_fields function maps one batch record to fixed keys, and shows a 0-based row as a 1-based
 * "task". event_line adds the "event" key to the chosen fields.
 */
#include "cli/json_events.h"

#include "core/tasks/task_list.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

// The machine word for why a task ended as it did.
QString reason_word(const TaskStatus& s) {
    // A cancelled task's reason is "stopped"; a done task gets an empty reason.
    if (s.kind == TaskStatus::Kind::Cancelled)
        return QStringLiteral("stopped");
    if (s.kind != TaskStatus::Kind::Failed)
        return QString();
    // Any failure reason not listed below is reported as "run".
    switch (s.reason) {
    case TaskStatus::Reason::Errors:
        return QStringLiteral("errors");
    case TaskStatus::Reason::Licence:
        return QStringLiteral("licence");
    case TaskStatus::Reason::Missing:
        return QStringLiteral("missing");
    case TaskStatus::Reason::BadFrames:
        return QStringLiteral("bad_frames");
    case TaskStatus::Reason::Stalled:
        return QStringLiteral("stalled");
    default:
        return QStringLiteral("run");
    }
}

QString status_word(const TaskStatus& s) {
    switch (s.kind) {
    case TaskStatus::Kind::Done:
        return QStringLiteral("done");
    case TaskStatus::Kind::Cancelled:
        return QStringLiteral("cancelled");
    default:
        return QStringLiteral("failed");
    }
}

// Seconds to the millisecond, as events carry them.
double rounded(double seconds) {
    // For example, 12.3456 s gives round(12345.6) = 12346, and 12346 / 1000 = 12.346.
    return std::round(seconds * 1000.0) / 1000.0;
}

} // namespace

QByteArray event_line(const QString& event, const QJsonObject& fields) {
    QJsonObject o = fields;
    // insert replaces any "event" key already in the fields, so the event name always wins.
    o.insert(QStringLiteral("event"), event);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject task_started_fields(int row, const QString& script, const QList<FrameSpan>& spans,
                                int attempt) {
    // Both ends start at the first span, so min and max never mix in a 0 that is not a real frame;
    // spans 10–20 and 1–5 give first 1 and last 20. An empty list gives 0 and 0.
    int first = spans.isEmpty() ? 0 : spans.first().first;
    int last = spans.isEmpty() ? 0 : spans.first().last;
    for (const FrameSpan& s : spans) {
        first = std::min(first, s.first);
        last = std::max(last, s.last);
    }
    return {{QStringLiteral("task"), row + 1},
            {QStringLiteral("script"), script},
            {QStringLiteral("first"), first},
            {QStringLiteral("last"), last},
            {QStringLiteral("attempt"), attempt}};
}

QJsonObject frame_fields(int row, std::optional<int> number, long long counted,
                         const TaskList& tasks) {
    const Task& t = tasks.at(row);
    return {{QStringLiteral("task"), row + 1},
            {QStringLiteral("frame"), number ? QJsonValue(*number) : QJsonValue()},
            {QStringLiteral("done"), counted},
            {QStringLiteral("total"), t.frames_expected}};
}

QString end_message(int row, const JobResult& r) {
    if (r.notes.isEmpty())
        return QString();
    // section keeps only the text before the first line feed.
    QString text = r.notes.first().section(u'\n', 0, 0); // a note is one line of the log
    // Notes are written in the user's language, each headed with its task as below.
    //: The head of a task's note ("Task 3 failed: …"), taken off where the task is named already.
    const QString head = QCoreApplication::translate("morvane::JsonEvents", "任务%1 ").arg(row + 1);
    // The head is removed only when the note starts with it exactly, in the current translation;
    // any other note is returned whole.
    if (text.startsWith(head))
        text.remove(0, head.size());
    return text;
}

QJsonObject task_finished_fields(int row, const TaskStatus& status, const JobResult& r,
                                 double seconds) {
    return {{QStringLiteral("task"), row + 1},
            {QStringLiteral("status"), status_word(status)},
            {QStringLiteral("reason"), reason_word(status)},
            {QStringLiteral("frames"), r.frames},
            {QStringLiteral("missing"), r.missing},
            {QStringLiteral("bad"), r.bad},
            {QStringLiteral("checked"), r.checked},
            {QStringLiteral("seconds"), rounded(seconds)},
            {QStringLiteral("message"), end_message(row, r)}};
}

QJsonObject batch_finished_fields(const BatchSummary& s) {
    return {{QStringLiteral("done"), s.done},
            {QStringLiteral("failed"), s.failed},
            {QStringLiteral("cancelled"), s.cancelled},
            {QStringLiteral("seconds"), rounded(s.seconds)}};
}

} // namespace morvane
