#pragma once

namespace morvane {

// Seconds on a monotonic clock since the first call in this process; for measuring spans.
double steady_seconds();

} // namespace morvane
