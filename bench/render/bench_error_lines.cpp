// Error line classification speed over a chatty render's output: one million lines as Nuke
// prints them (Writing and Frame lines, progress dots, one error line in ten thousand),
// classify_error_line against the same patterns as one regular expression over decoded text.
#include "core/render/error_lines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

using namespace morvane;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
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

    QElapsedTimer t;
    t.start();
    const int first_hits = by_table();
    const double first_ms = double(t.nsecsElapsed()) / 1e6;
    double best_table = 1e12, best_regex = 1e12;
    int regex_hits = 0;
    for (int r = 0; r < 3; ++r) { // alternated
        t.restart();
        by_table();
        best_table = std::min(best_table, double(t.nsecsElapsed()) / 1e6);
        t.restart();
        regex_hits = by_regex();
        best_regex = std::min(best_regex, double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("lines: %d, error lines found: %d (regex: %d)\n", count, first_hits, regex_hits);
    std::printf("classify_error_line, first pass: %8.1f ms (%.0f ns/line)\n", first_ms,
                first_ms * 1e6 / count);
    std::printf("classify_error_line, best of 3:  %8.1f ms (%.0f ns/line)\n", best_table,
                best_table * 1e6 / count);
    std::printf("one regex over decoded text:     %8.1f ms (%.0f ns/line)\n", best_regex,
                best_regex * 1e6 / count);
    return 0;
}
