#include "core/platform/native/file_move.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace morvane::native {

MoveOutcome move_no_replace(const wchar_t* from, const wchar_t* to) {
    // Without MOVEFILE_REPLACE_EXISTING the call refuses a destination that exists, and
    // without MOVEFILE_COPY_ALLOWED it stays on one volume.
    if (MoveFileExW(from, to, 0))
        return {MoveOutcome::Moved, 0};
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return {MoveOutcome::Exists, int(code)};
    return {MoveOutcome::Failed, int(code)};
}

int invalid_name_error() {
    return ERROR_INVALID_NAME;
}

} // namespace morvane::native
