#include "core/platform/thread_priority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace morvane {

void lower_this_thread_priority() {
#if defined(__linux__)
    // On Linux a nice value belongs to a thread, named by its thread id.
    constexpr int BACKGROUND_NICE = 10;
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (now < BACKGROUND_NICE)
        ::setpriority(PRIO_PROCESS, tid, BACKGROUND_NICE);
#endif
}

} // namespace morvane
