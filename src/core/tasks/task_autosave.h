#pragma once

#include "core/platform/safe_write.h"

#include <QList>
#include <QSettings>
#include <QString>

namespace morvane {

// One saved task row: what the user set up, nothing of its run.
struct TaskRecord {
    QString nk;
    QString first;
    QString last;
    QString node;
    bool operator==(const TaskRecord&) const = default;
};

// Where the task list is kept: the `auto_save` setting, else tasks_autosave.json in `data_dir`.
QString autosave_path(const QSettings& settings, const QString& data_dir);

// The file's text: a JSON array of {"nk","first","last","node"} objects, two-blank indent,
// non-ASCII kept as UTF-8, lines ended with `line_end`.
QByteArray serialize_tasks(const QList<TaskRecord>& records, const QByteArray& line_end);

// Reads the file's text; members in any order, missing ones empty, entries of another shape
// and text that is not a JSON array give nothing.
QList<TaskRecord> parse_tasks(const QByteArray& json);

// Replaces the file atomically: the previous file stays until the new one is complete, and
// stays as it was when the new one cannot be written whole.
WriteResult write_task_file(const QString& path, const QList<TaskRecord>& records);

// The largest task list file read; a larger one is refused.
inline constexpr qint64 MAX_TASK_FILE_BYTES = 64 * 1024 * 1024;

// The records of the file, or none when it is missing, unreadable, malformed, larger than
// MAX_TASK_FILE_BYTES or not a regular file (a FIFO is never waited on).
QList<TaskRecord> read_task_file(const QString& path);

} // namespace morvane
