#include "core/platform/native/file_status.h"

namespace morvane::native {

// Windows names files in UTF-16: the output check asks Qt, which speaks it.

int open_lookup_folder(const char*) {
    return -1;
}

void close_lookup_folder(int) {}

StatResult file_status(const char*, FileStatus&) {
    return StatResult::Unsupported;
}

StatResult file_status_in(int, const char*, FileStatus&) {
    return StatResult::Unsupported;
}

} // namespace morvane::native
