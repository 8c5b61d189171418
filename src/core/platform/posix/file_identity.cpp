/*
 * POSIX same-file test: stat follows links, and the two files are compared by device and inode.
 */
#include "core/platform/native/file_identity.h"

#include <sys/stat.h>

namespace morvane::native {

std::optional<bool> same_file_identity(const char* a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    // If either stat fails, the result is nullopt rather than false.
    if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0)
        return std::nullopt;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace morvane::native
