/*
 * Moves a file to a new name without overwriting an existing one, reporting Moved, Exists or
 * Failed along with the system's error text. On Windows MoveFileExW does the move directly.
 * Elsewhere a rename that refuses an existing target is tried first: renameat2 with
 * RENAME_NOREPLACE on Linux, or renamex_np with RENAME_EXCL on macOS. Where that is not supported,
 * move_by_link makes a hard link and then removes the old name.
 */
#include "core/tools/rename/file_move.h"

#include <QDir>
#include <QFile>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#ifndef RENAME_NOREPLACE
// Supplied where the C headers lack it; it is the kernel's flag value for renameat2.
#define RENAME_NOREPLACE (1 << 0)
#endif
#endif
#endif

namespace morvane {

namespace {

MoveResult failed(int code) {
    return {MoveResult::Failed, qt_error_string(code)};
}

} // namespace

#if defined(_WIN32)

MoveResult move_no_replace(const QString& source, const QString& destination) {
    const std::wstring from = QDir::toNativeSeparators(source).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(destination).toStdWString();
    // Without MOVEFILE_REPLACE_EXISTING the call refuses a destination that exists, and
    // without MOVEFILE_COPY_ALLOWED it stays on one volume.
    if (MoveFileExW(from.c_str(), to.c_str(), 0))
        return {MoveResult::Moved, QString()};
    const DWORD code = GetLastError();
    // Either code means the destination already exists, which the caller receives as Exists rather
    // than as a failure.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return {MoveResult::Exists, qt_error_string(int(code))};
    return failed(int(code));
}

#else

MoveResult move_by_link(const QString& source, const QString& destination) {
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    // link fails with EEXIST instead of replacing the target, so the new name is claimed without
    // overwriting anything; both names must be on one file system.
    if (::link(from.constData(), to.constData()) != 0) {
        const int code = errno;
        if (code == EEXIST)
            return {MoveResult::Exists, qt_error_string(code)};
        return failed(code);
    }
    // The old name is removed only after the new one exists, so whatever happens, the file keeps
    // at least one name.
    if (::unlink(from.constData()) != 0) {
        const int code = errno;
        ::unlink(to.constData()); // take back the second name so the file keeps one
        return failed(code);
    }
    return {MoveResult::Moved, QString()};
}

MoveResult move_no_replace(const QString& source, const QString& destination) {
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
#if defined(__linux__) && defined(SYS_renameat2)
    const long rc = ::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                              RENAME_NOREPLACE);
#elif defined(__APPLE__)
    const int rc = ::renamex_np(from.constData(), to.constData(), RENAME_EXCL);
#else
    // Without a no-replace rename on this platform, ENOSYS sends every call to the link fallback
    // below.
    const int rc = -1;
    errno = ENOSYS;
#endif
    if (rc == 0)
        return {MoveResult::Moved, QString()};
    const int code = errno;
    if (code == EEXIST)
        return {MoveResult::Exists, qt_error_string(code)};
    // Kernels or file systems without the flag answer with one of these.
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP)
        return move_by_link(source, destination);
    // Other errors, such as a missing source or a refused permission, are reported as Failed.
    return failed(code);
}

#endif

} // namespace morvane
