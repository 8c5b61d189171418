#pragma once

#include <cstdint>
#include <functional>

namespace morvane {

// What lstat says about a folder that may hold the instance socket.
struct SocketFolderFacts {
    bool exists = false;
    bool is_symlink = false;
    bool is_dir = false;
    unsigned int owner = 0;
    unsigned int mode = 0; // permission bits
};

} // namespace morvane

// The system calls behind SingleInstance, with no Qt: posix/single_instance.cpp and
// win/single_instance.cpp define them.
namespace morvane::native {

// Whether local server names are socket paths, which must lie in a folder that only the user
// can write (POSIX), rather than names of their own kind (Windows: pipe names).
bool server_names_are_paths();
// POSIX: this process's effective user id.
unsigned int effective_user_id();
// POSIX: lstat of `path`, so that a link is judged as a link and never followed.
SocketFolderFacts socket_folder_facts(const char* path);
// POSIX: makes the folder `path` with mode 0700; whatever is there afterwards is judged again.
void make_private_folder(const char* path);

// Whether the process at the other end of a local socket (`listening`: on the server's side)
// runs as the user `uid`, -1 being this process's own user. On Windows only this process's own
// user can be asked; any other `uid` plays a foreign user and is refused.
bool peer_is_user(std::intptr_t descriptor, bool listening, long long uid);

// Ends the process `pid` with a kill and waits up to `wait_ms` for it to go. `still_owner` is
// asked again once the process is held by a handle that cannot name another process (a pidfd,
// a process handle), so that the process ended is the one it names; `pause` runs the caller's
// event loop for the given milliseconds while waiting without such a handle.
bool end_process(long long pid, const std::function<bool()>& still_owner,
                 const std::function<void(int)>& pause, int wait_ms);

} // namespace morvane::native
