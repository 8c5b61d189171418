#pragma once

#include <cstdint>

// The system calls behind ProcessGroup and start_child, with no Qt: posix/process_group.cpp
// and win/process_group.cpp define them.
namespace morvane::native {

// A child's group: the group's id (POSIX) or the handle of a job object (Windows); 0 for none.
using GroupId = std::intptr_t;

// How a child's console window is kept out of sight on Windows.
enum class ChildWindow {
    HiddenConsole, // a console of its own that is never shown
    NoConsole,     // no console at all
};

// Made before the start: 0 on POSIX, where the child makes its group itself; on Windows a job
// object that kills its processes when it is closed (0 when none could be made).
GroupId make_group();
// In the child between fork and exec (POSIX): a new session makes the child the leader of a
// new process group whose id is its pid.
void enter_new_group();

// Windows: adds to the creation flags and start-up settings of CreateProcess what `window`
// asks for and, when `suspend`, starts the child suspended so that it can join the job before
// it runs. `startup_info` is a STARTUPINFOW.
void adjust_creation(unsigned long* flags, void* startup_info, ChildWindow window, bool suspend);

// What became of a child just started.
enum class Adoption {
    InGroup,    // it runs in the group
    Outside,    // it runs, but not in a group of its own
    NotResumed, // Windows: it stays suspended; the caller must kill it
};
// Called once the start has succeeded. POSIX: records `pid` as the group's id when the child
// is `running`. Windows: when the child was started `suspended`, assigns it to the job and lets
// it run; `process_information` is the PROCESS_INFORMATION that CreateProcess filled in.
Adoption adopt_child(GroupId& group, std::int64_t pid, bool running, bool suspended,
                     void* process_information);
// Ends every process still in the group; harmless when none is left.
void kill_group(GroupId group);
// Forgets the group; on Windows closes the job, which ends what is still in it.
void release_group(GroupId& group);

} // namespace morvane::native
