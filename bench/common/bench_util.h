#pragma once

// Small helpers shared by the benchmarks.
#include <QFile>
#include <QString>

namespace morvane::bench {

// Peak resident memory of this process in MB (VmHWM), or -1 where it cannot be read.
inline double peak_memory_mb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1.0;
}

} // namespace morvane::bench
