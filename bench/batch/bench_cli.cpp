// The console program from outside, as a pipeline runs it:
//  - `morvane-cli scan` of one small script, from process start to exit (it must not load
//    widgets), against an empty program's start as the floor;
//  - `morvane-cli scan` of a large script (~55 MB, the scanner benchmark's synthetic one), from
//    process start to exit, against `grep -c Write` on the same file: both whole processes,
//    alternating round by round, medians (first round included) and their ratio;
//  - one 1,000-frame script in chunks of 10 on 2 workers (100 Nuke calls), against the same
//    100 calls from xargs -P 2. Variants alternate round by round; medians are compared.
//
//   bench_cli [rounds]    5 unless given
#include "../../tests/common/test_env.h"
#include "common/bench_util.h"
#include "scanner/synthetic_script.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using morvane::bench::median;

constexpr int FRAMES = 1000;
constexpr int CHUNK = 10;
constexpr int FRAME_MS = 5;

} // namespace

int main(int argc, char** argv) {
    morvane::test::isolate_user_dirs();
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString cli = QStringLiteral(MORVANE_CLI);
    const QString sim = QStringLiteral(MORVANE_NUKE_SIM);
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("out.txt"));

    // A script as the table sees one: a Root range and two Write nodes.
    const QString nk = tmp.filePath(QStringLiteral("shot.nk"));
    {
        QFile f(nk);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QStringLiteral("Root {\n first_frame 1\n last_frame %1\n}\n"
                               "Write {\n file out/shot.####.exr\n name Write1\n}\n"
                               "Write {\n file out/preview.####.jpg\n name Write2\n}\n"
                               "# sim: output out/shot.####.exr\n"
                               "# sim: render %2\n")
                    .arg(FRAMES)
                    .arg(FRAME_MS)
                    .toUtf8());
    }

    // Scan of a small script: the program's start and end, against an empty program's.
    {
        const auto [scans, empties] = morvane::bench::interleave(
            21,
            [&] {
                return 1000 * morvane::bench::run_program(cli, {QStringLiteral("scan"), nk}, out);
            },
            [&] { return 1000 * morvane::bench::run_program(QStringLiteral("true"), {}, out); });
        morvane::bench::print_comparison("morvane-cli scan, small script (process)", scans.mid(),
                                         "true (process)", empties.mid(), "ms", 21, "< 30 ms");
        std::printf("    first round %.1f ms\n", scans.first());
    }
    // Scan of a large script, against grep -c Write on the same file.
    {
        QByteArray last_write;
        const QString big = morvane::bench::generate_normal_script(
            tmp.filePath(QStringLiteral("large.nk")), 20000, &last_write);
        const int scan_rounds = std::max(rounds, 5);
        const auto [scans, greps] = morvane::bench::interleave(
            scan_rounds,
            [&] {
                return 1000 * morvane::bench::run_program(cli, {QStringLiteral("scan"), big}, out);
            },
            [&] {
                return 1000 * morvane::bench::run_program(
                                  QStringLiteral("grep"),
                                  {QStringLiteral("-c"), QStringLiteral("Write"), big}, out);
            });
        std::printf("\nlarge script: %.1f MB\n", double(QFileInfo(big).size()) / 1e6);
        morvane::bench::print_comparison("morvane-cli scan FILE (process)", scans.mid(),
                                         "grep -c Write FILE (process)", greps.mid(), "ms",
                                         scan_rounds, "ratio <= 4");
        std::printf("    first round %.1f ms against %.1f ms\n", scans.first(), greps.first());
    }

    // Chunks: the same 100 calls both ways.
    QByteArray calls;
    for (int first = 1; first <= FRAMES; first += CHUNK)
        calls += QStringLiteral("%1-%2").arg(first).arg(first + CHUNK - 1).toUtf8() + '\n';
    const QString calls_file = tmp.filePath(QStringLiteral("calls.txt"));
    {
        QFile f(calls_file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(calls);
    }
    const QStringList xargs_args = {
        QStringLiteral("-P"),     QStringLiteral("2"),  QStringLiteral("-I{}"),   sim,
        QStringLiteral("--cont"), QStringLiteral("-X"), QStringLiteral("Write1"), nk,
        QStringLiteral("{}")};
    const QStringList cli_args = {QStringLiteral("render"),
                                  QStringLiteral("--nuke"),
                                  sim,
                                  QStringLiteral("-j"),
                                  QStringLiteral("2"),
                                  QStringLiteral("--chunk"),
                                  QString::number(CHUNK),
                                  QStringLiteral("--log"),
                                  tmp.filePath(QStringLiteral("r.log")),
                                  nk};
    std::printf("\n%d frames in chunks of %d (%d Nuke calls), %d ms a frame, 2 workers\n", FRAMES,
                CHUNK, FRAMES / CHUNK, FRAME_MS);
    std::vector<double> cli_s, xargs_s;
    for (int r = 0; r < rounds; ++r) {
        double c, x;
        if (r % 2 == 0) {
            c = morvane::bench::run_program(cli, cli_args, out);
            x = morvane::bench::run_program(QStringLiteral("xargs"), xargs_args, out, calls_file);
        } else {
            x = morvane::bench::run_program(QStringLiteral("xargs"), xargs_args, out, calls_file);
            c = morvane::bench::run_program(cli, cli_args, out);
        }
        if (c < 0 || x < 0)
            return 1;
        std::printf("round %d: morvane-cli %.3f s, xargs -P 2 %.3f s\n", r + 1, c, x);
        std::fflush(stdout);
        cli_s.push_back(c);
        xargs_s.push_back(x);
    }
    std::printf("medians of %d rounds: morvane-cli --chunk %d -j 2 %.3f s   xargs -P 2 %.3f s   "
                "ratio %.3f  goal <= 1.02\n",
                rounds, CHUNK, median(cli_s), median(xargs_s), median(cli_s) / median(xargs_s));
    return 0;
}
