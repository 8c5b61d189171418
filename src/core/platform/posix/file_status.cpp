/*
 * POSIX file status for the output check. stat or fstatat, both following links, are turned into
 * FileStatus by one shared conversion. A folder opened once with open_lookup_folder lets many
 * names inside it be looked up relative to its descriptor.
 */
#include "core/platform/native/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::native {

namespace {

StatResult result_of(int rc, const struct stat& st, FileStatus& status) {
    // On failure the status is left untouched.
    if (rc != 0)
        return StatResult::Missing;
#if defined(__APPLE__)
    const struct timespec& m = st.st_mtimespec;
#else
    const struct timespec& m = st.st_mtim;
#endif
    status.regular = S_ISREG(st.st_mode);
    status.size = static_cast<long long>(st.st_size);
    // Seconds and nanoseconds combine into milliseconds, truncating: 12 s and 345678901 ns give
    // 12345.
    status.modified_ms = static_cast<long long>(m.tv_sec) * 1000 + m.tv_nsec / 1000000;
    return StatResult::Found;
}

} // namespace

int open_lookup_folder(const char* folder) {
#if defined(__linux__)
    // On Linux, O_PATH opens the folder only as a reference for lookups, without needing read
    // permission on it.
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    return ::open(folder, flags);
}

void close_lookup_folder(int folder) {
    if (folder >= 0)
        ::close(folder);
}

StatResult file_status(const char* path, FileStatus& status) {
    struct stat st;
    const int rc = ::stat(path, &st);
    return result_of(rc, st, status);
}

StatResult file_status_in(int folder, const char* name, FileStatus& status) {
    struct stat st;
    // Flag 0 follows links, matching stat.
    const int rc = ::fstatat(folder, name, &st, 0);
    return result_of(rc, st, status);
}

} // namespace morvane::native
