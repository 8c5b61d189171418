/*
 * Reads the machine's CPU tick counters, physical core count and memory use, from Mach host
 * statistics and sysctl on macOS and from /proc files elsewhere. On the non-Apple side each reader
 * loads a /proc file whole and hands its text to a parse_ function from the shared metrics header,
 * so no parsing is done here. Each reader returns false or nullopt when its system call fails or
 * reports a zero or negative value.
 */
#include "core/platform/native/system_metrics.h"
#include "core/platform/system_metrics.h"

#if defined(__APPLE__)
#include <mach/mach.h>
#include <sys/sysctl.h>
#include <sys/types.h>
#else
#include <QByteArray>
#include <QFile>
#include <QString>
#endif

namespace morvane {

#if defined(__APPLE__)

bool native::read_cpu_ticks(std::uint64_t& idle, std::uint64_t& total) {
    host_cpu_load_info_data_t info;
    mach_msg_type_number_t count = HOST_CPU_LOAD_INFO_COUNT;
    if (host_statistics(mach_host_self(), HOST_CPU_LOAD_INFO, host_info_t(&info), &count) !=
        KERN_SUCCESS)
        return false;
    total = 0;
    // Total sums the ticks of every CPU state, so idle over total is the idle share of all the
    // time counted.
    for (int i = 0; i < CPU_STATE_MAX; ++i)
        total += info.cpu_ticks[i];
    idle = info.cpu_ticks[CPU_STATE_IDLE];
    return true;
}

std::optional<int> physical_cores() {
    int cores = 0;
    size_t size = sizeof(cores);
    if (sysctlbyname("hw.physicalcpu", &cores, &size, nullptr, 0) != 0 || cores <= 0)
        return std::nullopt;
    return cores;
}

std::optional<double> memory_percent() {
    std::uint64_t total = 0;
    size_t size = sizeof(total);
    if (sysctlbyname("hw.memsize", &total, &size, nullptr, 0) != 0 || total == 0)
        return std::nullopt;
    vm_statistics64_data_t vm;
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    if (host_statistics64(mach_host_self(), HOST_VM_INFO64, host_info64_t(&vm), &count) !=
        KERN_SUCCESS)
        return std::nullopt;
    const double page = double(vm_kernel_page_size);
    // Inactive pages are counted with the free ones: 16 GiB in all with 4 GiB free or inactive
    // gives 75.0.
    const double free_bytes = (double(vm.free_count) + double(vm.inactive_count)) * page;
    return 100.0 * (double(total) - free_bytes) / double(total);
}

#else

namespace {

QByteArray read_whole(const char* path) {
    QFile f(QString::fromLatin1(path));
    // An unreadable file yields an empty array, which is still handed to the parser.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // /proc files report size 0, so read until the end.
    return f.readAll();
}

} // namespace

bool native::read_cpu_ticks(std::uint64_t& idle, std::uint64_t& total) {
    const auto parsed = parse_proc_stat(read_whole("/proc/stat").constData());
    if (!parsed)
        return false;
    idle = parsed->first;
    total = parsed->second;
    return true;
}

std::optional<int> physical_cores() {
    return parse_cpuinfo_cores(read_whole("/proc/cpuinfo").constData());
}

std::optional<double> memory_percent() {
    return parse_meminfo(read_whole("/proc/meminfo").constData());
}

#endif

} // namespace morvane
