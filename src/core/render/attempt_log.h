#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace morvane {

// Each attempt at a task keeps its Nuke output in a file of its own, inside a folder per batch:
// `<logs>/<batch>/<task>-<attempt>.log`, or `<task>-<attempt>-<first>-<last>.log` for a chunk.

// The batch's folder name: its start time and the process id, e.g. "20261216-051200-4242".
QString batch_log_folder_name(const QDateTime& start, qint64 pid);

// Creates the batch's folder under `logs_root` (made when missing) and gives its path; a folder
// of that name already there gets a "-2", "-3", … name of its own rather than being shared.
// When nothing can be created the first name is given all the same: each attempt's file then
// fails to open and says so in the day log.
QString make_batch_log_folder(const QString& logs_root, const QDateTime& start, qint64 pid);

// The file name of attempt `attempt` (1 for the first) of task `task_number` (1-based); a chunk
// adds its frames.
QString attempt_log_name(int task_number, int attempt, bool chunk, int first, int last);

// What a file named by `attempt_log_name` holds.
struct AttemptLogName {
    int task_number = 0;
    int attempt = 0;
    bool chunk = false;
    int first = 0; // a chunk's frames
    int last = 0;
};
// Reads an attempt log's file name (without its folder); none for any other name.
std::optional<AttemptLogName> parse_attempt_log_name(const QString& file_name);

// Deletes a batch's log folder with everything in it, only when `folder` is a folder (not a
// link) right inside `logs_root` with a batch folder's name; links inside it go, never what they
// point at. False when it was refused or could not all be deleted.
bool remove_batch_log_folder(const QString& logs_root, const QString& folder);

} // namespace morvane
