// Error line classification speed over a chatty render's output: one million lines as Nuke
// prints them (Writing and Frame lines, progress dots, one error line in ten thousand).
// classify_error_line stands beside a plain memchr scan over the same lines (the floor: each
// byte read once), and beside the same patterns as one regular expression over decoded text;
// each pair alternates round by round, and the figures are medians with the first round
// included (the first round is also shown on its own). A ratio below 1 is faster.
//
//   bench_error_lines [lines] [rounds]    1000000 and 5 unless given
#include "common/bench_util.h"
#include "core/render/error_lines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace morvane;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = std::max(1, argc > 1 ? std::atoi(argv[1]) : 1000000);
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
    QList<QByteArray> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QByteArray frame = QByteArray::number(1001 + i / 3);
        switch (i % 3) {
        case 0:
            lines.append("Writing /shots/sh010/render/comp_v003." + frame + ".exr .1.3.6.8");
            break;
        case 1:
            lines.append("Writing /shots/sh010/render/comp_v003." + frame +
                         ".exr took 0.42 seconds");
            break;
        default:
            lines.append("Frame " + frame + " (" + QByteArray::number(i / 3 + 1) + " of 333334)");
        }
        if (i % 10000 == 9999)
            lines.last() = "[ 1:38.22] ERROR: Read1: /plates/a." + frame +
                           ".exr: Read error: No such file or directory";
    }

    const QRegularExpression re(
        QStringLiteral("^\\s*(\\[[^\\]]*\\]\\s*)?ERROR:|Node execution error:|Segmentation fault|"
                       "Worker process failed|Can't open|A licen[cs]e for .* was not found|"
                       "Invalid .* licen[cs]e key"),
        QRegularExpression::CaseInsensitiveOption);
    auto by_table = [&] {
        int n = 0;
        for (const QByteArray& l : lines)
            n += classify_error_line(l) != ErrorLineKind::None;
        return n;
    };
    auto by_regex = [&] {
        int n = 0;
        for (const QByteArray& l : lines)
            n += re.match(QString::fromUtf8(l)).hasMatch();
        return n;
    };
    // The floor: one plain byte scan over every line, reading each byte once.
    auto by_memchr = [&] {
        int n = 0;
        for (const QByteArray& l : lines)
            n += std::memchr(l.constData(), '!', size_t(l.size())) != nullptr;
        return n;
    };
    const auto ns_per_line = [count](const std::function<int()>& f, int* hits = nullptr) {
        return [count, f, hits] {
            QElapsedTimer t;
            t.start();
            const int n = f();
            if (hits)
                *hits = n;
            return double(t.nsecsElapsed()) / count;
        };
    };

    int table_hits = 0, regex_hits = 0;
    const auto [table, scan] =
        bench::interleave(rounds, ns_per_line(by_table, &table_hits), ns_per_line(by_memchr));
    const auto [table2, regex] =
        bench::interleave(rounds, ns_per_line(by_table), ns_per_line(by_regex, &regex_hits));
    std::printf("lines: %d, error lines found: %d (regex: %d)\n", count, table_hits, regex_hits);
    bench::print_comparison("classify_error_line, first round", table.first(),
                            "memchr scan, first round", scan.first(), "ns/line", 1);
    bench::print_comparison("classify_error_line", table.mid(), "memchr scan", scan.mid(),
                            "ns/line", rounds);
    bench::print_comparison("classify_error_line", table2.mid(), "one regex over decoded text",
                            regex.mid(), "ns/line", rounds);
    return table_hits == regex_hits ? 0 : 1;
}
