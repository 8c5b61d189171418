#include "core/platform/native/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::native {

RegularOpen open_regular(const char* path, bool append) {
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    flags |= append ? (O_WRONLY | O_APPEND | O_CREAT) : O_RDONLY;
    int fd;
    do {
        fd = ::open(path, flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A FIFO opened for writing without a reader answers ENXIO at once.
        if (errno == ENXIO || errno == EISDIR)
            return {RegularOpen::NotRegular, -1, errno};
        return {RegularOpen::Failed, -1, errno};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {RegularOpen::NotRegular, -1, 0};
    }
    // A regular file never blocks; clear the flag so that later reads behave as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {RegularOpen::Opened, fd, 0};
}

void close_descriptor(int descriptor) {
    ::close(descriptor);
}

} // namespace morvane::native
