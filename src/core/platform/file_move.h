#pragma once

#include <QString>

namespace morvane {

// The outcome of a move that never replaces what is already at the destination.
struct MoveResult {
    enum Status { Moved, Exists, Failed };
    Status status = Failed;
    QString error; // the operating system's message when not moved
};

// Renames `source` to `destination` in one step that refuses an existing destination, so a
// file that appears at the destination between a check and the move is never overwritten.
MoveResult move_no_replace(const QString& source, const QString& destination);

#if !defined(_WIN32)
// The hard-link form of the same (link, then unlink the source), for file systems whose
// rename call has no "do not replace" flag.
MoveResult move_by_link(const QString& source, const QString& destination);
#endif

// The operating system's message for a file name it cannot take.
QString invalid_name_error_text();

} // namespace morvane
