/*
 * Moves a file without overwriting. On Linux it uses renameat2 with RENAME_NOREPLACE and on macOS
 * renamex_np with RENAME_EXCL. Where neither is available, or the flag is refused, it falls back
 * to a hard link followed by an unlink of the source.
 */
#include "core/platform/native/file_move.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#endif

namespace morvane::native {

MoveOutcome move_by_link(const char* from, const char* to) {
    // link never replaces an existing name; EEXIST is reported as Exists so that callers can
    // choose another name.
    if (::link(from, to) != 0) {
        const int code = errno;
        return {code == EEXIST ? MoveOutcome::Exists : MoveOutcome::Failed, code};
    }
    // Between the link and the unlink the file has both names, so a failure here must remove the
    // new one.
    if (::unlink(from) != 0) {
        const int code = errno;
        ::unlink(to); // take back the second name so the file keeps one
        return {MoveOutcome::Failed, code};
    }
    return {MoveOutcome::Moved, 0};
}

MoveOutcome move_no_replace(const char* from, const char* to) {
#if defined(__linux__) && defined(SYS_renameat2)
    const long rc = ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#elif defined(__APPLE__)
    const int rc = ::renamex_np(from, to, RENAME_EXCL);
#else
    // Other systems report ENOSYS, which sends them to the link fallback below.
    const int rc = -1;
    errno = ENOSYS;
#endif
    if (rc == 0)
        return {MoveOutcome::Moved, 0};
    const int code = errno;
    // An existing destination is final; it is never retried by linking.
    if (code == EEXIST)
        return {MoveOutcome::Exists, code};
    // Kernels or file systems without the flag answer with one of these.
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP)
        return move_by_link(from, to);
    return {MoveOutcome::Failed, code};
}

int invalid_name_error() {
    return EINVAL;
}

} // namespace morvane::native
