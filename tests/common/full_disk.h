#pragma once

// A folder on a file system that is full, for tests of what a failed write leaves behind.
// As root (as in CI) it is a 64 KiB tmpfs mounted for the test and filled up; otherwise a
// temporary folder where a file-size limit (RLIMIT_FSIZE, SIGXFSZ ignored) makes writes fail
// while `blocked()` is held. Files put there before `fill()` are kept and can be read back.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace morvane::test {

class FullDisk {
public:
    FullDisk() {
#if defined(Q_OS_LINUX)
        if (geteuid() == 0 && dir_.isValid() &&
            ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, "size=64k") ==
                0)
            mounted_ = true;
#endif
    }
    ~FullDisk() {
#if defined(Q_OS_LINUX)
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
#endif
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool is_valid() const {
        return dir_.isValid();
    }
    bool is_tmpfs() const {
        return mounted_;
    }
    QString path() const {
        return dir_.path();
    }
    QString file_path(const QString& name) const {
        return dir_.filePath(name);
    }

    // Takes up every free block of the tmpfs; true when it is full (always true elsewhere).
    bool fill() {
        if (!mounted_)
            return true;
        QFile filler(dir_.filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        for (int i = 0; i < 1024; ++i) {
            if (filler.write(block) != block.size())
                break;
        }
        // One more byte must fail: the file system is full.
        return filler.write("x", 1) != 1;
    }

    // While the returned object lives, writes past `limit` bytes into any file fail (only off
    // the tmpfs; a full tmpfs needs nothing).
    class Block {
    public:
        explicit Block(bool active, long limit) : active_(active) {
#if defined(Q_OS_UNIX)
            if (!active_)
                return;
            old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &old_);
            rlimit small = old_;
            small.rlim_cur = rlim_t(limit);
            setrlimit(RLIMIT_FSIZE, &small);
#else
            Q_UNUSED(limit);
#endif
        }
        ~Block() {
#if defined(Q_OS_UNIX)
            if (!active_)
                return;
            setrlimit(RLIMIT_FSIZE, &old_);
            std::signal(SIGXFSZ, old_handler_);
#endif
        }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

    private:
        bool active_;
#if defined(Q_OS_UNIX)
        rlimit old_{};
        void (*old_handler_)(int) = SIG_DFL;
#endif
    };
    std::unique_ptr<Block> blocked(long limit = 0) const {
        return std::make_unique<Block>(!mounted_, limit);
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

} // namespace morvane::test
