#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace morvane {

// Number of physical processor cores; nullopt when the system does not tell.
std::optional<int> physical_cores();

// Whole-machine CPU load between two readings, without waiting for a sample.
class CpuLoadMeter {
public:
    // Percent busy since the previous call; the first call gives 0.
    double read();

    // The arithmetic, apart from reading the counters: busy share of the ticks between readings.
    static double load_between(std::uint64_t idle0, std::uint64_t total0, std::uint64_t idle1,
                               std::uint64_t total1);

private:
    bool has_previous_ = false;
    std::uint64_t idle_ = 0;
    std::uint64_t total_ = 0;
};

// Whole-machine memory use in percent, or nullopt when it cannot be read.
std::optional<double> memory_percent();

// Parses the counters of the first "cpu" line of /proc/stat into (idle, total) ticks.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_proc_stat(const char* text);
// Physical cores from the text of /proc/cpuinfo: distinct (physical id, core id) pairs.
std::optional<int> parse_cpuinfo_cores(const char* text);
// Memory use in percent from the text of /proc/meminfo (MemTotal and MemAvailable).
std::optional<double> parse_meminfo(const char* text);

} // namespace morvane
