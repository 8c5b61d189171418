#pragma once

// A folder whose files can be read and not written, also for root (as in CI): as root a small
// tmpfs mounted on it and made read-only once it holds what the test put there; otherwise the
// folder and its files lose their write permission.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#if defined(Q_OS_LINUX)
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace morvane::test {

class ReadOnlyFolder {
public:
    ReadOnlyFolder() {
        path_ = dir_.filePath(QStringLiteral("ro"));
        QDir().mkpath(path_);
#if defined(Q_OS_LINUX)
        if (geteuid() == 0 &&
            ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", 0, "size=1m") == 0)
            mounted_ = true;
#endif
    }
    ~ReadOnlyFolder() {
#if defined(Q_OS_LINUX)
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
#endif
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    QString file_path(const QString& name) const {
        return QDir(path_).filePath(name);
    }

    // From now on nothing in the folder can be written; false when that could not be arranged.
    bool lock() {
#if defined(Q_OS_LINUX)
        if (mounted_)
            return ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs",
                           MS_REMOUNT | MS_RDONLY, "size=1m") == 0;
#endif
        for (const QString& name : QDir(path_).entryList(QDir::Files))
            QFile::setPermissions(file_path(name), QFile::ReadOwner);
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(file_path(QStringLiteral(".probe")));
        return !probe.open(QIODevice::WriteOnly);
    }

private:
    QTemporaryDir dir_;
    QString path_;
    bool mounted_ = false;
};

} // namespace morvane::test
