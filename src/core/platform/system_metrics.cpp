/*
 * Parses the Linux proc texts for CPU ticks, core count and memory use, and turns two successive
 * tick readings into a load percentage. CpuLoadMeter::read gets the counters from the native layer
 * and keeps the last pair as its state. It hands the old and new pairs to load_between; the first
 * call only stores them and gives 0.
 */
#include "core/platform/system_metrics.h"

#include "core/platform/native/system_metrics.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <utility>

namespace morvane {

// Only the aggregate line is read: the prefix "cpu " with its space skips the per-core "cpu0"
// lines. Fields 1 to 8 add to total and fields 4 and 5 (idle, iowait) to idle, so "cpu 10 0 5 80
// 5" gives (85, 100); any field that is not a number gives nullopt rather than a partial sum.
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

// A blank line ends one processor's block, and flush stores its physical id and core id as one
// key, so processors that share a core count once. Blocks (0,0), (0,0) and (0,1) give 2.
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
    // The last block may not be followed by a blank line.
    flush();
    if (!cores.isEmpty())
        return int(cores.size());
    // Without topology lines (some virtual machines) each processor counts as a core.
    if (processors > 0)
        return processors;
    return std::nullopt;
}

// Values are used in whatever unit the file states, since only their ratio matters: a total of
// 1000 with 250 available gives 75. A missing line or a total of 0 gives nullopt.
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
    // Equal totals would divide by zero, and counters that went back would give a negative share;
    // both give 0. For idle 80 to 90 and total 100 to 140, dt is 40, di is 10 and busy is 75.
    if (total1 <= total0 || idle1 < idle0)
        return 0.0;
    const double dt = double(total1 - total0);
    const double di = double(idle1 - idle0);
    const double busy = 100.0 * (dt - di) / dt;
    // Idle may rise more than total between readings; the result stays within 0 to 100.
    return busy < 0.0 ? 0.0 : (busy > 100.0 ? 100.0 : busy);
}

double CpuLoadMeter::read() {
    std::uint64_t idle = 0;
    std::uint64_t total = 0;
    // A failed reading keeps the stored pair, so the next good call measures from the older
    // reading.
    if (!native::read_cpu_ticks(idle, total))
        return 0.0;
    // The first reading has nothing to compare with; it still stores its counters for the next
    // call.
    const bool first = !has_previous_;
    const double load = first ? 0.0 : load_between(idle_, total_, idle, total);
    has_previous_ = true;
    idle_ = idle;
    total_ = total;
    return load;
}

} // namespace morvane
