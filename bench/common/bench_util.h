#pragma once

// Small helpers shared by the benchmarks.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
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

// The figures of one measured thing over several rounds, the first round included.
struct Rounds {
    std::vector<double> values;

    double first() const { return values.empty() ? 0.0 : values.front(); }
    double mid() const { return values.empty() ? 0.0 : median(values); }
    double low() const {
        return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
    }
    double high() const {
        return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    }
};

// Runs `a` and `b` alternately (A B A B ...) for `rounds` rounds, each returning the figure of
// one run (seconds, say), so that both see the same load on a shared machine.
inline std::pair<Rounds, Rounds> interleave(int rounds, const std::function<double()>& a,
                                            const std::function<double()>& b) {
    std::pair<Rounds, Rounds> out;
    for (int i = 0; i < rounds; ++i) {
        out.first.values.push_back(a());
        out.second.values.push_back(b());
    }
    return out;
}

// A figure with three significant digits and no exponent: 0.0123, 4.56, 789, 12345.
inline std::string figure_text(double v) {
    const double mag = v == 0.0 ? 0.0 : std::floor(std::log10(std::fabs(v)));
    const int decimals = int(std::clamp(2.0 - mag, 0.0, 6.0));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Prints a figure beside the alternative's figure from the same run and their ratio, e.g.
//   "run_render: 4.10 M lines/s (median of 5)  |  simulator > file: 15.2 M lines/s  |  ratio 0.27"
// `goal` (may be empty) follows in brackets.
inline void print_comparison(const char* what, double figure, const char* alternative,
                             double alt_figure, const char* unit, int rounds,
                             const char* goal = "") {
    const double ratio = alt_figure != 0.0 ? figure / alt_figure : 0.0;
    std::printf("%s: %s %s (median of %d)  |  %s: %s %s  |  ratio %.2f%s%s%s\n", what,
                figure_text(figure).c_str(), unit, rounds, alternative,
                figure_text(alt_figure).c_str(), unit, ratio, goal[0] ? "  (goal: " : "", goal,
                goal[0] ? ")" : "");
    std::fflush(stdout);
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
