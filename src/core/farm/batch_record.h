#pragma once

#include "core/engine/verdict.h"
#include "core/platform/safe_write.h"
#include "core/render/render_job.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace morvane {

// What a farm batch keeps in its folder (batch.json) so that a later start can take it up. The
// folder is on shared storage, so a record read back is untrusted: it names scripts, frames and
// Slurm jobs, never a program, its arguments or a file to write.
struct BatchRecord {
    struct Task {
        // The task's key in the record, which its jobs name: the row it had when the batch was
        // launched, or for a task that joined later (when that row is taken) a number no other
        // task of the record has.
        int row = 0;
        QString script;
        QString node;
        int first = 0;
        int last = 0;
        QList<FrameSpan> spans; // empty: first..last
        QList<QList<FrameSpan>> chunks;
        bool cancelled = false; // the user stopped it: it is not taken up again
    };
    // One element of a submitted array: its chunk (an index into the task's chunks) and frames.
    struct Element {
        int chunk = 0;
        FrameSpan span;
    };
    // One sbatch call: its array's elements write s{number}_{index}.log and .status.
    struct Job {
        int row = 0;
        QString id; // Slurm's job id of the array, digits only
        int number = 0;
        int attempt = 1;
        QList<Element> elements;
        bool held = false; // held (the batch was paused): released when taken up unpaused
    };
    bool open = false;
    QDateTime started;
    QDateTime updated; // the last time the record was written
    int chunk_size = 0;
    VerdictRules rules;
    QList<Task> tasks;
    QList<Job> jobs;
};

inline constexpr qint64 MAX_RECORD_BYTES = 16 * 1024 * 1024;
inline constexpr int MAX_RECORD_JOBS = 100'000; // also the cap on tasks and on array elements
inline constexpr int MAX_RECORD_FRAME = 1'000'000;

// The record in `json`, checked against the form the engine writes: every field of the right
// type, sizes, counts and frame ranges within bounds, rows and submission numbers unique, every
// job naming a task and every element a chunk of it. None, with `*why` set, otherwise.
std::optional<BatchRecord> parse_batch_record(const QByteArray& json, QString* why);

// The record of the batch folder `dir`: read only when batch.json is a regular file of the
// folder, at most MAX_RECORD_BYTES and of the right form; a record of a batch still open must
// also name existing .nk scripts and have every log and status file of its jobs inside the
// folder once links are resolved. None, with `*error` naming the folder and the reason,
// otherwise.
std::optional<BatchRecord> read_batch_record(const QString& dir, QString* error);

// Writes `record` as batch.json of the batch folder `dir`, stamped with the time of writing; a
// write that fails, or a record that would land outside the folder, is reported.
WriteResult write_batch_record(const QString& dir, const BatchRecord& record);

// Whether `path` lies inside `folder` once links are resolved; a path that does not exist yet is
// judged by the folder it would be made in (a dangling link never is inside).
bool inside_folder(const QString& path, const QString& folder);

// What taking the batch up would take up: its scripts with their frames, its frame and job
// counts, when it was launched and when it was left.
QString batch_record_summary(const BatchRecord& record);

} // namespace morvane
