#pragma once

#include <cstdint>

// The counters behind CpuLoadMeter, with no Qt: posix/system_metrics.cpp and
// win/system_metrics.cpp define it beside physical_cores() and memory_percent().
namespace morvane::native {

// The whole machine's idle and total processor time so far, in the system's ticks; false
// when it cannot be read.
bool read_cpu_ticks(std::uint64_t& idle, std::uint64_t& total);

} // namespace morvane::native
