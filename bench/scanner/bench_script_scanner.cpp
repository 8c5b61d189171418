// The script scanner's throughput beside what the machine needs to read the same file: each
// figure is the median of interleaved rounds (A B A B ..., the first round included), printed
// beside its alternative from the same rounds and their ratio.
//  - A large ordinary script (~55 MB, synthetic): `parse_nk` and `get_write_file_path`, first
//    call in a fresh process (this program starts itself again each round; the figure is the
//    call's own time) against `grep -c Write FILE` and against `cat FILE > /dev/null`, each
//    run as a whole process; then calls again and again in this process against `grep`.
//  - A hostile script (~5 MB, 10,000 Write blocks that never close): the same first calls.
//  - Real scripts: the .nk files of a corpus folder concatenated, repeated to ~50 MB, first
//    call of `parse_nk` against `grep`.
// A first call's peak memory above the process's size before it is printed beside it.
//
//   bench_script_scanner [--rounds N] [--corpus DIR] [folder]
//     N: rounds, 7 unless given. DIR: the real scripts, ../shared/corpus/nk beside the source tree
//     unless given (that part is skipped with a message when the folder does not exist). folder:
//     the generated scripts are kept there for a closer look.
#include "common/bench_util.h"
#include "core/render/script_scanner.h"
#include "scanner/synthetic_script.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace morvane;
using namespace morvane::bench;

namespace {

constexpr char FIRST_CALL[] = "--first-call";
// The shared corpus beside the source tree.
const QString CORPUS = QDir::cleanPath(QStringLiteral(MORVANE_SOURCE_DIR "/../shared/corpus/nk"));

// A "VmHWM"/"VmRSS" figure of /proc/self/status in KiB; 0 where there is no such file.
qint64 proc_status_kib(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The child's side of a first call: one call on a fresh process; its time in ms, its peak
// memory above the size before it in KiB, and its result on stdout.
int first_call(const QString& what, const QString& path, const QString& node) {
    const qint64 before = proc_status_kib("VmRSS:");
    QElapsedTimer t;
    t.start();
    QByteArray result;
    if (what == QLatin1String("parse_nk")) {
        const NkInfo info = parse_nk(path);
        result = "first " + info.first_frame.toUtf8() + ", last " + info.last_frame.toUtf8() +
                 ", " + QByteArray::number(info.write_nodes.size()) + " Write nodes";
    } else {
        result = node.toUtf8() + ": " + get_write_file_path(path, node).toUtf8();
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("%.3f %lld %s\n", ms, static_cast<long long>(proc_status_kib("VmHWM:") - before),
                result.constData());
    return 0;
}

double file_mb(const QString& path) {
    return double(QFileInfo(path).size()) / 1e6;
}

// One first call in a fresh copy of this program: MB/s; its peak and result are kept.
struct FirstCalls {
    Rounds peak_mb;
    QByteArray result;
};
double first_call_mbps(const char* what, const QString& path, const QString& node,
                       FirstCalls* calls) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QString::fromLatin1(FIRST_CALL), QString::fromLatin1(what), path, node});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("the first call of %s failed", what);
    const QByteArray out = p.readAllStandardOutput().trimmed();
    const QList<QByteArray> parts = out.split(' ');
    calls->peak_mb.values.push_back(parts.value(1).toDouble() / 1024.0);
    calls->result = parts.mid(2).join(' ');
    return file_mb(path) / (parts.value(0).toDouble() / 1e3);
}

// A whole process over the file, as MB/s, its output appended to `out`.
double process_mbps(const char* program, const QStringList& args, const QString& path,
                    const QString& out) {
    const double s = run_program(QString::fromLatin1(program), args, out);
    if (s <= 0)
        qFatal("%s failed", program);
    return file_mb(path) / s;
}

// grep's count goes to a file: with its output on /dev/null GNU grep stops at the first match.
QString grep_out;

double grep_mbps(const QString& path) {
    return process_mbps("grep", {QStringLiteral("-c"), QStringLiteral("Write"), path}, path,
                        grep_out);
}

double cat_mbps(const QString& path) {
    return process_mbps("cat", {path}, path, QStringLiteral("/dev/null"));
}

// First calls of `what` against grep (and against cat when `with_cat`).
void compare_first_calls(const char* what, const QString& path, const QString& node, int rounds,
                         bool with_cat, const char* goal) {
    FirstCalls calls;
    const auto call = [&] { return first_call_mbps(what, path, node, &calls); };
    const QByteArray label = QByteArray(what) + ", first call in a fresh process";
    const auto [a, grep] = interleave(rounds, call, [&] { return grep_mbps(path); });
    print_comparison(label.constData(), a.mid(), "grep -c Write (process)", grep.mid(), "MB/s",
                     rounds, goal);
    if (with_cat) {
        const auto [b, cat] = interleave(rounds, call, [&] { return cat_mbps(path); });
        print_comparison(label.constData(), b.mid(), "cat > /dev/null (process)", cat.mid(), "MB/s",
                         rounds, goal);
    }
    std::printf("    first round %.0f MB/s; peak memory above the start: median %.1f MB, "
                "largest %.1f MB\n    -> %s\n",
                a.first(), calls.peak_mb.mid(), calls.peak_mb.high(), calls.result.constData());
}

// Calls of `work` over and over in this process against grep.
void compare_in_process(const char* what, const QString& path, int rounds,
                        const std::function<QByteArray()>& work) {
    QByteArray result;
    const auto [a, grep] = interleave(
        rounds,
        [&] {
            QElapsedTimer t;
            t.start();
            result = work();
            return file_mb(path) / (double(t.nsecsElapsed()) / 1e9);
        },
        [&] { return grep_mbps(path); });
    const QByteArray label = QByteArray(what) + ", in this process";
    print_comparison(label.constData(), a.mid(), "grep -c Write (process)", grep.mid(), "MB/s",
                     rounds);
    std::printf("    -> %s\n", result.constData());
}

// The .nk files of `dir` one after another, repeated until the script reaches `bytes`.
bool concatenate_corpus(const QString& dir, const QString& path, qint64 bytes) {
    const QFileInfoList files =
        QDir(dir).entryInfoList({QStringLiteral("*.nk")}, QDir::Files, QDir::Name);
    QByteArray all;
    for (const QFileInfo& fi : files) {
        QFile f(fi.filePath());
        if (!f.open(QIODevice::ReadOnly))
            return false;
        all += f.readAll();
        all += '\n';
    }
    if (all.isEmpty())
        return false;
    ScriptWriter w(path);
    for (qint64 written = 0; written < bytes; written += all.size())
        w.add(all);
    w.flush();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], FIRST_CALL) == 0)
        return first_call(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]));
    int rounds = 7;
    QString corpus = CORPUS;
    QString folder;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (qstrcmp(argv[i], "--corpus") == 0 && i + 1 < argc)
            corpus = QString::fromLocal8Bit(argv[++i]);
        else
            folder = QString::fromLocal8Bit(argv[i]);
    }
    // The scripts go to a temporary folder, or to the folder given, where they are kept.
    QTemporaryDir tmp;
    if (folder.isEmpty())
        folder = tmp.path();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return 1;

    grep_out = tmp.filePath(QStringLiteral("grep.txt"));
    QByteArray last_write;
    const QString normal = generate_normal_script(folder + "/normal.nk", 20000, &last_write);
    const QString hostile = generate_hostile_script(folder + "/hostile.nk", 10000);
    const QString node = QString::fromUtf8(last_write);

    std::printf("normal script: %.1f MB, 20000 nodes\n", file_mb(normal));
    compare_first_calls("parse_nk", normal, QString(), rounds, true, ">= 1000 MB/s");
    compare_first_calls("get_write_file_path", normal, node, rounds, true, "");
    compare_in_process("parse_nk", normal, rounds, [&] {
        const NkInfo info = parse_nk(normal);
        return "first " + info.first_frame.toUtf8() + ", last " + info.last_frame.toUtf8() + ", " +
               QByteArray::number(info.write_nodes.size()) + " Write nodes";
    });
    compare_in_process("get_write_file_path", normal, rounds,
                       [&] { return get_write_file_path(normal, node).toUtf8(); });

    std::printf("\nhostile script: %.1f MB, 10000 unclosed Write blocks\n", file_mb(hostile));
    compare_first_calls("parse_nk", hostile, QString(), rounds, false, "");
    compare_first_calls("get_write_file_path", hostile, QStringLiteral("Last"), rounds, false, "");
    compare_in_process("get_write_file_path (missing node)", hostile, rounds, [&] {
        return "\"" + get_write_file_path(hostile, QStringLiteral("Nope")).toUtf8() + "\"";
    });

    const QString real = folder + "/corpus.nk";
    if (!QFileInfo(corpus).isDir()) {
        std::printf("\nreal scripts: no corpus folder %s, skipped (--corpus DIR)\n",
                    qPrintable(corpus));
    } else if (!concatenate_corpus(corpus, real, 50'000'000)) {
        std::printf("\nreal scripts: no readable .nk files in %s, skipped\n", qPrintable(corpus));
    } else {
        std::printf("\nreal scripts: the .nk files of %s concatenated, %.1f MB\n",
                    qPrintable(corpus), file_mb(real));
        compare_first_calls("parse_nk", real, QString(), rounds, true, ">= 1000 MB/s");
    }
    return 0;
}
