#pragma once

// Small helpers shared by the benchmarks.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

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

// The median of the figures.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Runs a program to its end, its standard output and error appended to `out_file` and its
// standard input from `input_file` when given; the seconds it took, or -1 when it failed.
inline double run_program(const QString& program, const QStringList& args, const QString& out_file,
                          const QString& input_file = QString()) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(out_file, QIODevice::Append);
    if (!input_file.isEmpty())
        p.setStandardInputFile(input_file);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return -1.0;
    }
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace morvane::bench
