#include "core/platform/system_metrics.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach/mach.h>
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

namespace morvane {

namespace {

QByteArray read_whole(const char* path) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // /proc files report size 0, so read until the end.
    return f.readAll();
}

} // namespace

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_proc_stat(const char* text) {
    const QByteArray all(text);
    for (const QByteArray& line : all.split('\n')) {
        if (!line.startsWith("cpu "))
            continue;
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 5)
            return std::nullopt;
        std::uint64_t total = 0;
        std::uint64_t idle = 0;
        // user nice system idle iowait irq softirq steal (guest is already inside user)
        for (qsizetype i = 1; i < f.size() && i <= 8; ++i) {
            bool ok = false;
            const std::uint64_t v = f[i].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
            total += v;
            if (i == 4 || i == 5)
                idle += v;
        }
        return std::make_pair(idle, total);
    }
    return std::nullopt;
}

std::optional<int> parse_cpuinfo_cores(const char* text) {
    const QByteArray all(text);
    QSet<QByteArray> cores;
    QByteArray physical;
    QByteArray core;
    int processors = 0;
    auto flush = [&] {
        if (!core.isEmpty())
            cores.insert(physical + ':' + core);
        physical.clear();
        core.clear();
    };
    for (const QByteArray& raw : all.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) {
            flush();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (key == "processor")
            ++processors;
        else if (key == "physical id")
            physical = value;
        else if (key == "core id")
            core = value;
    }
    flush();
    if (!cores.isEmpty())
        return int(cores.size());
    // Without topology lines (some virtual machines) each processor counts as a core.
    if (processors > 0)
        return processors;
    return std::nullopt;
}

std::optional<double> parse_meminfo(const char* text) {
    const QByteArray all(text);
    std::optional<double> total;
    std::optional<double> available;
    for (const QByteArray& line : all.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 2)
            continue;
        bool ok = false;
        const double v = f[1].toDouble(&ok);
        if (!ok)
            continue;
        if (f[0] == "MemTotal:")
            total = v;
        else if (f[0] == "MemAvailable:")
            available = v;
    }
    if (!total || !available || *total <= 0)
        return std::nullopt;
    return 100.0 * (*total - *available) / *total;
}

double CpuLoadMeter::load_between(std::uint64_t idle0, std::uint64_t total0, std::uint64_t idle1,
                                  std::uint64_t total1) {
    if (total1 <= total0 || idle1 < idle0)
        return 0.0;
    const double dt = double(total1 - total0);
    const double di = double(idle1 - idle0);
    const double busy = 100.0 * (dt - di) / dt;
    return busy < 0.0 ? 0.0 : (busy > 100.0 ? 100.0 : busy);
}

double CpuLoadMeter::read() {
    std::uint64_t idle = 0;
    std::uint64_t total = 0;
#if defined(_WIN32)
    FILETIME fi, fk, fu;
    if (!GetSystemTimes(&fi, &fk, &fu))
        return 0.0;
    auto as_u64 = [](const FILETIME& f) {
        return (std::uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    idle = as_u64(fi);
    total = as_u64(fk) + as_u64(fu); // kernel time includes idle time
#elif defined(__APPLE__)
    host_cpu_load_info_data_t info;
    mach_msg_type_number_t count = HOST_CPU_LOAD_INFO_COUNT;
    if (host_statistics(mach_host_self(), HOST_CPU_LOAD_INFO, host_info_t(&info), &count) !=
        KERN_SUCCESS)
        return 0.0;
    for (int i = 0; i < CPU_STATE_MAX; ++i)
        total += info.cpu_ticks[i];
    idle = info.cpu_ticks[CPU_STATE_IDLE];
#else
    const auto parsed = parse_proc_stat(read_whole("/proc/stat").constData());
    if (!parsed)
        return 0.0;
    idle = parsed->first;
    total = parsed->second;
#endif
    const bool first = !has_previous_;
    const double load = first ? 0.0 : load_between(idle_, total_, idle, total);
    has_previous_ = true;
    idle_ = idle;
    total_ = total;
    return load;
}

std::optional<int> physical_cores() {
#if defined(_WIN32)
    DWORD len = 0;
    GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &len);
    if (len == 0)
        return std::nullopt;
    QByteArray buf(int(len), 0);
    auto* info = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buf.data());
    if (!GetLogicalProcessorInformationEx(RelationProcessorCore, info, &len))
        return std::nullopt;
    int cores = 0;
    for (DWORD off = 0; off < len;) {
        auto* item = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buf.data() + off);
        if (item->Relationship == RelationProcessorCore)
            ++cores;
        off += item->Size;
    }
    return cores > 0 ? std::optional<int>(cores) : std::nullopt;
#elif defined(__APPLE__)
    int cores = 0;
    size_t size = sizeof(cores);
    if (sysctlbyname("hw.physicalcpu", &cores, &size, nullptr, 0) != 0 || cores <= 0)
        return std::nullopt;
    return cores;
#else
    return parse_cpuinfo_cores(read_whole("/proc/cpuinfo").constData());
#endif
}

std::optional<double> memory_percent() {
#if defined(_WIN32)
    MEMORYSTATUSEX st;
    st.dwLength = sizeof(st);
    if (!GlobalMemoryStatusEx(&st))
        return std::nullopt;
    return double(st.dwMemoryLoad);
#elif defined(__APPLE__)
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
    const double free_bytes = (double(vm.free_count) + double(vm.inactive_count)) * page;
    return 100.0 * (double(total) - free_bytes) / double(total);
#else
    return parse_meminfo(read_whole("/proc/meminfo").constData());
#endif
}

} // namespace morvane
