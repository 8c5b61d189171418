#pragma once

// The status of many files looked up by their names' bytes, with no Qt: the fast path of the
// output check. posix/file_status.cpp and win/file_status.cpp define these.
namespace morvane::native {

// What the output check needs to know of one file (links followed).
struct FileStatus {
    bool regular = false;
    long long size = 0;
    long long modified_ms = 0; // milliseconds since the epoch
};

enum class StatResult {
    Found,
    Missing,     // missing or unreadable
    Unsupported, // this system has no byte paths (Windows): ask Qt instead
};

// A folder opened for looking names up inside it, sparing the walk down the folders for every
// name; -1 when it cannot be opened or the system has no such thing.
int open_lookup_folder(const char* folder);
void close_lookup_folder(int folder);

// The status of the file at `path`, or of `name` inside `folder` (from open_lookup_folder).
StatResult file_status(const char* path, FileStatus& status);
StatResult file_status_in(int folder, const char* name, FileStatus& status);

} // namespace morvane::native
