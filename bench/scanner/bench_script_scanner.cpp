// Prints the script scanner's throughput and peak memory on a large ordinary script and on a
// hostile one whose Write blocks never close: first the first call in a fresh process (what a
// user gets; the benchmark starts itself again for each), then the best of several in one.
//
//   bench_script_scanner [folder]    keeps the generated scripts in the folder when given
#include "core/render/script_scanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace morvane;

namespace {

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

// Sets the peak back to the current resident size (Linux 4.0 and later), so each case is
// measured on its own; best effort.
void reset_peak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Writes the script in pieces so that building it does not raise the process's peak memory.
class ScriptWriter {
public:
    explicit ScriptWriter(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
    }
    void add(const QByteArray& text) {
        chunk_ += text;
        if (chunk_.size() > (1 << 20))
            flush();
    }
    void flush() {
        file_.write(chunk_);
        chunk_.clear();
    }

private:
    QFile file_;
    QByteArray chunk_;
};

QByteArray hex(QRandomGenerator& rng) {
    return "x" + QByteArray::number(rng.generate() | 0x10000000u, 16);
}

// Roto-like data: many small brace groups of hexadecimal floats, the bulk of real scripts.
QByteArray curve_lines(QRandomGenerator& rng, qsizetype bytes) {
    QByteArray out = " curves {{{v x3f99999a}\n  {f 0}\n  {n\n   {layer Root\n";
    while (out.size() < bytes) {
        out += "    {" + hex(rng) + " " + hex(rng) + "} {" + hex(rng) + " " + hex(rng) + "}";
        out += " {a pt1x 0 pt1y 0 str 1 spx " + QByteArray::number(rng.bounded(2048)) + "}\n";
    }
    out += "   }}}}\n";
    return out;
}

// About 50 MB: a Root with only a last frame (so the first frame is searched to the end),
// 20,000 nodes, one in 64 of them a Write, and a Viewer with a frame range at the end.
QString generate_normal(const QString& path, int nodes, QByteArray* last_write) {
    QRandomGenerator rng(7);
    ScriptWriter w(path);
    w.add("#! /usr/local/Nuke13.2v4/libnuke-13.2.4.so -nx\nversion 13.2 v4\n"
          "Root {\n inputs 0\n name /shots/sh010/comp/sh010_comp_v012.nk\n last_frame 1100\n"
          " lock_range true\n format \"2048 1152 0 0 2048 1152 1 2K_DCP\"\n"
          " proxy_type scale\n colorManagement OCIO\n}\n");
    for (int i = 0; i < nodes; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i % 64 == 63) {
            *last_write = "Write_" + n;
            w.add("Write {\n file \"$SHOT_ROOT/render/v012/sh010_" + n +
                  ".####.exr\"\n file_type exr\n compression \"Zip (1 scanline)\"\n"
                  " metadata \"all metadata\"\n first_part rgba\n checkHashOnRead false\n"
                  " version 12\n ocioColorspace scene_linear\n name " +
                  *last_write + "\n tile_color 0xff0000ff\n xpos " + n + "\n ypos 200\n}\n");
            continue;
        }
        w.add("Roto {\n output alpha\n" + curve_lines(rng, 2500) +
              " toolbox {selectAll {\n  { selectAll str 1 ssx 1 ssy 1 sf 1 }\n"
              "  { createBezier str 1 ssx 1 ssy 1 sf 1 sb 1 tt 4 }\n}}\n"
              " tile_color 0xff00ff\n note_font \"Verdana Bold\"\n gl_color 0x3c3cff\n"
              " name Roto" +
              n + "\n xpos " + n + "\n ypos " + QByteArray::number(i * 24) + "\n}\n");
    }
    w.add("Viewer {\n frame_range 1001-1100\n name Viewer1\n}\n");
    w.flush();
    return path;
}

// About 5 MB: 10,000 Write blocks that never close, each padded with balanced braces, and one
// name knob at the very end, which every block's body reaches.
QString generate_hostile(const QString& path, int blocks) {
    QRandomGenerator rng(11);
    ScriptWriter w(path);
    w.add("Root {\n first_frame 1\n last_frame 10\n}\n");
    for (int i = 0; i < blocks; ++i) {
        QByteArray block = (i % 2) ? "Write {\n" : "write{ label \"{\"\n";
        while (block.size() < 520)
            block += " {" + hex(rng) + " {" + hex(rng) + "}} file_type exr\n";
        w.add(block);
    }
    w.add(" name Last\n file \"out/last.####.exr\"\n");
    w.flush();
    return path;
}

struct Figures {
    double best_ms;
    qint64 peak_kib;
    qint64 base_kib;
};

// Runs `work` a few times; the best time and the peak resident size over all runs.
Figures measure(const std::function<void()>& work, int runs) {
    std::vector<double> times;
    reset_peak();
    const qint64 base = proc_status_kib("VmRSS:");
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return {*std::min_element(times.begin(), times.end()), proc_status_kib("VmHWM:"), base};
}

void report(const char* what, const QString& path, const Figures& f) {
    const double mb = double(QFileInfo(path).size()) / 1e6;
    std::printf("  %-22s %8.1f ms  %8.0f MB/s  peak %6.1f MB (%.2f x file; %.1f MB above the "
                "%.1f MB before)\n",
                what, f.best_ms, mb / (f.best_ms / 1e3), double(f.peak_kib) / 1024.0,
                double(f.peak_kib) * 1024.0 / (mb * 1e6), double(f.peak_kib - f.base_kib) / 1024.0,
                double(f.base_kib) / 1024.0);
}

constexpr char FIRST_CALL[] = "--first-call";

// The child's side of a first call: one call on a fresh process; its wall-clock and its CPU
// time in ms on stdout (on a busy machine the second shows what the code needs).
int first_call(const QString& what, const QString& path, const QString& node) {
    QElapsedTimer t;
    const std::clock_t cpu0 = std::clock();
    t.start();
    QByteArray result;
    if (what == QLatin1String("parse_nk"))
        result = QByteArray::number(parse_nk(path).write_nodes.size()) + " Write nodes";
    else
        result = get_write_file_path(path, node).toUtf8();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const double cpu_ms = double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC;
    std::printf("%.3f %.3f %s\n", ms, cpu_ms, result.constData());
    return 0;
}

// Runs one first call in a fresh copy of this program and prints its figure.
void report_first_call(const char* what, const QString& path, const QString& node = QString()) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QString::fromLatin1(FIRST_CALL), QString::fromLatin1(what), path, node});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::printf("  %-22s first call failed\n", what);
        return;
    }
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    const double ms = parts.value(0).toDouble();
    const double cpu_ms = parts.value(1).toDouble();
    const double mb = double(QFileInfo(path).size()) / 1e6;
    std::printf("  %-22s %8.1f ms  %8.0f MB/s  first call in a fresh process (CPU time %.1f ms, "
                "%.0f MB/s)\n    -> %s\n",
                what, ms, mb / (ms / 1e3), cpu_ms, mb / (cpu_ms / 1e3),
                parts.mid(2).join(' ').constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], FIRST_CALL) == 0)
        return first_call(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]));
    // The scripts go to a temporary folder, or to the folder given on the command line, where
    // they are kept for a closer look.
    QTemporaryDir tmp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return 1;

    QByteArray last_write;
    const QString normal = generate_normal(folder + "/normal.nk", 20000, &last_write);
    const QString hostile = generate_hostile(folder + "/hostile.nk", 10000);

    NkInfo info;
    QString out;
    std::printf("normal script: %.1f MB, 20000 nodes\n", double(QFileInfo(normal).size()) / 1e6);
    report_first_call("parse_nk", normal);
    report_first_call("get_write_file_path", normal, QString::fromUtf8(last_write));
    std::printf("  best of 5 in this process:\n");
    report("parse_nk", normal, measure([&] { info = parse_nk(normal); }, 5));
    std::printf("    -> first %s, last %s, %lld Write nodes\n", qPrintable(info.first_frame),
                qPrintable(info.last_frame), static_cast<long long>(info.write_nodes.size()));
    const QString node = QString::fromUtf8(last_write);
    report("get_write_file_path", normal,
           measure([&] { out = get_write_file_path(normal, node); }, 5));
    std::printf("    -> %s: %s\n", qPrintable(node), qPrintable(out));

    std::printf("hostile script: %.1f MB, 10000 unclosed Write blocks\n",
                double(QFileInfo(hostile).size()) / 1e6);
    report_first_call("parse_nk", hostile);
    report("parse_nk", hostile, measure([&] { info = parse_nk(hostile); }, 5));
    std::printf("    -> first %s, last %s, names: %s\n", qPrintable(info.first_frame),
                qPrintable(info.last_frame), qPrintable(info.write_nodes.join(", ")));
    report("get_write_file_path", hostile,
           measure([&] { out = get_write_file_path(hostile, QStringLiteral("Last")); }, 5));
    std::printf("    -> Last: %s\n", qPrintable(out));
    report("  (missing node)", hostile,
           measure([&] { out = get_write_file_path(hostile, QStringLiteral("Nope")); }, 5));
    return 0;
}
