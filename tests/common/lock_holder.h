#pragma once

// A child process that takes a data folder's window lock as a window does and keeps it until
// it is killed, or leaves it behind at once as a crashed window does. POSIX only.
#include "core/platform/single_instance.h"

#include <QLockFile>
#include <QString>
#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace morvane::test {

class LockHolder {
public:
    // Forks the child; false when it could not take the lock.
    bool start(const QString& data_dir, bool crash_at_once) {
        int ready[2];
        if (::pipe(ready) != 0)
            return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            QLockFile lock(instance_lock_path(data_dir));
            lock.setStaleLockTime(0);
            const char taken = lock.tryLock(0) ? 'L' : 'F';
            (void)!::write(ready[1], &taken, 1);
            if (!crash_at_once) {
                for (;;)
                    ::pause();
            }
            ::_exit(0); // no unlock: the lock file stays behind
        }
        ::close(ready[1]);
        char taken = 'F';
        const bool read = pid_ > 0 && ::read(ready[0], &taken, 1) == 1;
        ::close(ready[0]);
        if (pid_ > 0) {
            // Reaped as soon as it ends, so that its pid is free at once.
            reaper_ = std::thread([this] {
                int status = 0;
                if (::waitpid(pid_, &status, 0) == pid_)
                    status_ = status;
                ended_ = true;
            });
        }
        return read && taken == 'L';
    }
    ~LockHolder() {
        if (pid_ > 0 && !ended_)
            ::kill(pid_, SIGKILL);
        if (reaper_.joinable())
            reaper_.join();
    }
    pid_t pid() const { return pid_; }
    bool ended() const { return ended_; }
    bool killed() const {
        const int status = status_;
        return ended_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // Waits until the child has ended and been reaped.
    void wait_ended() {
        if (reaper_.joinable())
            reaper_.join();
    }

private:
    pid_t pid_ = -1;
    std::thread reaper_;
    std::atomic<int> status_{0};
    std::atomic<bool> ended_{false};
};

} // namespace morvane::test
