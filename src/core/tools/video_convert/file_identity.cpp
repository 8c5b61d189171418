/*
 * Decides whether two paths name the same file by comparing the file system's own identity: volume
 * serial number and file index on Windows, device and inode elsewhere, so hard links and different
 * spellings of one path match. When either identity cannot be read, it falls back to comparing
 * canonical paths.
 */
#include "core/tools/video_convert/file_identity.h"

#include <QFileInfo>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace morvane {

namespace {

#if defined(_WIN32)
struct FileId {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
};

bool file_id(const QString& path, FileId& id) {
    // Access 0 opens for metadata only, the share flags let other openers keep the file, and
    // backup semantics lets folders be opened as well.
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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
#endif

} // namespace

bool is_same_file(const QString& a, const QString& b) {
    // An empty path never matches, not even another empty one.
    if (a.isEmpty() || b.isEmpty())
        return false;
#if defined(_WIN32)
    FileId ia, ib;
    if (file_id(a, ia) && file_id(b, ib))
        return ia.volume == ib.volume && ia.high == ib.high && ia.low == ib.low;
#else
    struct stat sa {};
    struct stat sb {};
    const QByteArray ea = QFile::encodeName(a);
    const QByteArray eb = QFile::encodeName(b);
    if (::stat(ea.constData(), &sa) == 0 && ::stat(eb.constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
    // Identity unknown (a missing file, say): fall back to the resolved paths.
    const QString ca = QFileInfo(a).canonicalFilePath();
    // A missing file has an empty canonical path, so two missing paths never match.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace morvane
