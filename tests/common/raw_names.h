#pragma once

// Files and folders named by raw bytes (names that are not valid UTF-8, which a QString cannot
// hold), and the removal of a tree holding them, which QDir cannot see. POSIX only.
#include <QByteArray>
#include <filesystem>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::test {

inline bool make_raw_file(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "Root {\n}\n", 9) == 9;
    return ::close(fd) == 0 && written;
}

inline bool make_raw_folder(const QByteArray& path) {
    return ::mkdir(path.constData(), 0755) == 0;
}

// Removes `path` and everything below it, links not followed.
inline void remove_raw_tree(const QByteArray& path) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ignored);
}

} // namespace morvane::test
#endif
