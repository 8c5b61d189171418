#include "core/platform/native/regular_file.h"

namespace morvane::native {

// Windows opens files through handles, not descriptors: open_regular_file checks the path with
// Qt instead.

RegularOpen open_regular(const char*, bool) {
    return {RegularOpen::Unsupported, -1, 0};
}

void close_descriptor(int) {}

} // namespace morvane::native
