#pragma once

#include <optional>

namespace morvane {

// The default parallel thread count of the header: half the physical cores, at least 1.
int default_threads_value(std::optional<int> cores);

// How many jobs of a batch run at once: the stored thread count when set (> 0, at most 128),
// else the header default; 1 in sequential mode.
int batch_worker_count(int stored_threads, std::optional<int> cores, bool sequential);

} // namespace morvane
