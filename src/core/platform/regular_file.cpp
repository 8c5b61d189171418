#include "core/platform/regular_file.h"

#include <QDir>
#include <QFileInfo>

#if defined(Q_OS_WIN) || defined(_WIN32)
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morvane {

namespace {

QString not_regular_text() {
    return QStringLiteral("不是普通文件");
}

} // namespace

QString open_regular_file(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    if (path.isEmpty())
        return QStringLiteral("路径为空");
    const bool append = mode.testFlag(QIODevice::WriteOnly);
#if defined(Q_OS_WIN) || defined(_WIN32)
    // Named pipes and devices live under \\.\ and \\?\ namespaces; anything else that is not a
    // regular file is refused before the open.
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(QStringLiteral("\\\\.\\")) ||
        native.startsWith(QStringLiteral("\\\\?\\")))
        return not_regular_text();
    const QFileInfo fi(path);
    if (fi.exists() && !fi.isFile())
        return not_regular_text();
    if (!append && !fi.exists())
        return QStringLiteral("文件不存在");
    file.setFileName(path);
    if (!file.open(mode))
        return file.errorString();
    return QString();
#else
    const QByteArray native = QFile::encodeName(path);
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    flags |= append ? (O_WRONLY | O_APPEND | O_CREAT) : O_RDONLY;
    int fd;
    do {
        fd = ::open(native.constData(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A FIFO opened for writing without a reader answers ENXIO at once.
        if (errno == ENXIO || errno == EISDIR)
            return not_regular_text();
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return not_regular_text();
    }
    // A regular file never blocks; clear the flag so that later reads behave as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return QString();
#endif
}

RegularRead read_regular_file(const QString& path, qint64 max_bytes) {
    RegularRead r;
    QFile f;
    r.error = open_regular_file(f, path, QIODevice::ReadOnly);
    if (!r.error.isEmpty())
        return r;
    if (f.size() > max_bytes) {
        r.error = QStringLiteral("文件过大（超过 %1 字节）").arg(max_bytes);
        return r;
    }
    // Read one byte past the bound so that a file that grew after the size check is caught.
    r.bytes = f.read(max_bytes + 1);
    if (r.bytes.size() > max_bytes) {
        r.bytes.clear();
        r.error = QStringLiteral("文件过大（超过 %1 字节）").arg(max_bytes);
    } else if (f.error() != QFileDevice::NoError) {
        r.bytes.clear();
        r.error = f.errorString();
    }
    return r;
}

} // namespace morvane
