#include "core/platform/native/process_group.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace morvane::native {

GroupId make_group() {
    return 0;
}

void enter_new_group() {
    ::setsid();
}

void adjust_creation(unsigned long*, void*, ChildWindow, bool) {
    // CreateProcess only: a POSIX child has no console window of its own.
}

Adoption adopt_child(GroupId& group, std::int64_t pid, bool running, bool, void*) {
    group = running ? GroupId(pid) : 0;
    return group > 1 ? Adoption::InGroup : Adoption::Outside;
}

void kill_group(GroupId group) {
    // Never 0 or 1 here: kill(0, …) and kill(-1, …) would reach our own group or everything.
    if (group > 1)
        ::kill(-static_cast<pid_t>(group), SIGKILL); // best effort: ESRCH once the group is empty
}

void release_group(GroupId& group) {
    group = 0;
}

} // namespace morvane::native
