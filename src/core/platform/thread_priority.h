#pragma once

namespace morvane {

// Lowers the calling thread's scheduling priority, for background work that must not take the
// processor from the window's thread (thumbnails decoded while a batch reports): a nice value of
// 10 on Linux, THREAD_PRIORITY_BELOW_NORMAL on Windows; nothing where threads have no priority of
// their own. The thread still runs while the processors are busy, only with a smaller share.
void lower_this_thread_priority();

} // namespace morvane
