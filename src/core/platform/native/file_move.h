#pragma once

#include "core/platform/native/native_string.h"

// The system calls behind move_no_replace, with no Qt: posix/file_move.cpp and
// win/file_move.cpp define them.
namespace morvane::native {

struct MoveOutcome {
    enum Status { Moved, Exists, Failed };
    Status status = Failed;
    int error = 0; // the system's error code (errno, GetLastError) when not moved
};

// Renames in one step that refuses an existing destination (and, on Windows, stays on one
// volume); on POSIX falls back to move_by_link where the rename call has no such flag.
MoveOutcome move_no_replace(const NativeChar* from, const NativeChar* to);
// POSIX: link, then unlink the source (the link is taken back when the unlink fails).
MoveOutcome move_by_link(const NativeChar* from, const NativeChar* to);
// The system's error code for a file name it cannot take.
int invalid_name_error();

} // namespace morvane::native
