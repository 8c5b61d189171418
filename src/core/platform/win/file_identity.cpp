/*
 * Decides whether two paths name one file by comparing volume serial and file index read from an
 * open handle; if either path cannot be opened or queried, there is no answer.
 */
#include "core/platform/native/file_identity.h"

#include <windows.h>

namespace morvane::native {

namespace {

struct FileId {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
};

bool file_id(const wchar_t* path, FileId& id) {
    // Access 0 with every share mode opens only for metadata and blocks no other opener; backup
    // semantics also lets folders open.
    HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok)
        return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

} // namespace

std::optional<bool> same_file_identity(const wchar_t* a, const wchar_t* b) {
    FileId ia, ib;
    if (!file_id(a, ia) || !file_id(b, ib))
        return std::nullopt;
    return ia.volume == ib.volume && ia.high == ib.high && ia.low == ib.low;
}

} // namespace morvane::native
