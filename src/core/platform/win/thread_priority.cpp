/*
 * Lowers the calling thread one step below normal scheduling priority.
 */
#include "core/platform/thread_priority.h"

#include <windows.h>

namespace morvane {

void lower_this_thread_priority() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace morvane
