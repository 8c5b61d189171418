#pragma once

#include "core/batch/batch_controller.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace morvane {

class TaskList;

// One event of `morvane-cli --json`: {"event": name, …fields} on one line, with its line end.
QByteArray event_line(const QString& event, const QJsonObject& fields);

// The fields of the batch's events; `row` is 0-based and shown 1-based.
QJsonObject task_started_fields(int row, const QString& script, const QList<FrameSpan>& spans,
                                int attempt);
// A frame's event: `counted` is the task's frames counted with this one.
QJsonObject frame_fields(int row, std::optional<int> number, long long counted,
                         const TaskList& tasks);
QJsonObject task_finished_fields(int row, const TaskStatus& status, const JobResult& result,
                                 double seconds);
QJsonObject batch_finished_fields(const BatchSummary& summary);

// The first note a task ended with (its first error line, why it could not run), without the
// "任务N " head (in the user's language): the end line and the event name the task already.
QString end_message(int row, const JobResult& result);

} // namespace morvane
