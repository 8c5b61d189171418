#include "core/engine/worker_count.h"

#include <algorithm>

namespace morvane {

int default_threads_value(std::optional<int> cores) {
    const int n = cores.value_or(1);
    return std::max(1, (n > 0 ? n : 1) / 2);
}

int batch_worker_count(int stored_threads, std::optional<int> cores, bool sequential) {
    if (sequential)
        return 1;
    // The setting holds 1-128; a larger number written outside the program is capped.
    return stored_threads > 0 ? std::min(stored_threads, 128) : default_threads_value(cores);
}

} // namespace morvane
