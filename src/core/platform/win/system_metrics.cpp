/*
 * Windows system readings: cumulative CPU idle and busy ticks, the physical core count from
 * per-core processor records, and memory load; each gives false or nothing when its system call
 * fails.
 */
#include "core/platform/native/system_metrics.h"
#include "core/platform/system_metrics.h"

#include <vector>
#include <windows.h>

namespace morvane {

bool native::read_cpu_ticks(std::uint64_t& idle, std::uint64_t& total) {
    FILETIME fi, fk, fu;
    if (!GetSystemTimes(&fi, &fk, &fu))
        return false;
    auto as_u64 = [](const FILETIME& f) {
        return (std::uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    idle = as_u64(fi);
    total = as_u64(fk) + as_u64(fu); // kernel time includes idle time
    return true;
}

std::optional<int> physical_cores() {
    DWORD len = 0;
    // This first call has no buffer and only reports the needed size in len.
    GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &len);
    if (len == 0)
        return std::nullopt;
    std::vector<char> buf(len, 0);
    auto* info = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buf.data());
    if (!GetLogicalProcessorInformationEx(RelationProcessorCore, info, &len))
        return std::nullopt;
    int cores = 0;
    // Records vary in length, so each record's Size steps to the next one.
    for (DWORD off = 0; off < len;) {
        auto* item = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buf.data() + off);
        if (item->Relationship == RelationProcessorCore)
            ++cores;
        off += item->Size;
    }
    return cores > 0 ? std::optional<int>(cores) : std::nullopt;
}

std::optional<double> memory_percent() {
    MEMORYSTATUSEX st;
    st.dwLength = sizeof(st);
    if (!GlobalMemoryStatusEx(&st))
        return std::nullopt;
    // dwMemoryLoad is already a whole percentage from 0 to 100.
    return double(st.dwMemoryLoad);
}

} // namespace morvane
