#include "core/platform/native/single_instance.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace morvane::native {

namespace {

// The effective user id of the process at the other end of a Unix socket.
bool socket_peer_uid(std::intptr_t descriptor, unsigned int* uid) {
#if defined(SO_PEERCRED) && defined(__linux__)
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return false;
    *uid = static_cast<unsigned int>(cred.uid);
    return true;
#else
    uid_t peer_uid = 0;
    gid_t peer_gid = 0;
    if (::getpeereid(int(descriptor), &peer_uid, &peer_gid) != 0)
        return false;
    *uid = static_cast<unsigned int>(peer_uid);
    return true;
#endif
}

} // namespace

bool server_names_are_paths() {
    return true;
}

unsigned int effective_user_id() {
    return static_cast<unsigned int>(::geteuid());
}

SocketFolderFacts socket_folder_facts(const char* path) {
    SocketFolderFacts facts;
    struct stat st {};
    if (::lstat(path, &st) != 0) {
        // Anything but "missing" (no access, say) is a folder that cannot be judged.
        facts.exists = errno != ENOENT;
        return facts;
    }
    facts.exists = true;
    facts.is_symlink = S_ISLNK(st.st_mode);
    facts.is_dir = S_ISDIR(st.st_mode);
    facts.owner = static_cast<unsigned int>(st.st_uid);
    facts.mode = static_cast<unsigned int>(st.st_mode & 07777);
    return facts;
}

void make_private_folder(const char* path) {
    ::mkdir(path, 0700);
}

bool peer_is_user(std::intptr_t descriptor, bool, long long uid) {
    unsigned int peer = 0;
    if (!socket_peer_uid(descriptor, &peer))
        return false;
    return static_cast<long long>(peer) == (uid >= 0 ? uid : static_cast<long long>(::geteuid()));
}

bool end_process(long long pid, const std::function<bool()>& still_owner,
                 const std::function<void(int)>& pause, int wait_ms) {
#if defined(__linux__) && defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (pidfd >= 0) {
        // Checked again with the pidfd open, so that the process ended is the one the caller
        // names even if that pid is reused meanwhile.
        bool ended =
            still_owner() && ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
        if (ended) {
            pollfd gone{pidfd, POLLIN, 0};
            ended = ::poll(&gone, 1, wait_ms) == 1;
        }
        ::close(pidfd);
        return ended;
    }
    if (errno == ESRCH)
        return true; // gone already
#endif
    if (!still_owner())
        return false;
    if (::kill(pid_t(pid), SIGKILL) != 0)
        return errno == ESRCH;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (::kill(pid_t(pid), 0) == 0 && std::chrono::steady_clock::now() < deadline)
        pause(20);
    return ::kill(pid_t(pid), 0) != 0;
}

} // namespace morvane::native
