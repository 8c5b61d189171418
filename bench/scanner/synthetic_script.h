#pragma once

// The large synthetic scripts of the scanner benchmarks (bench_script_scanner, bench_cli).
#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

namespace morvane::bench {

// Writes a script in pieces so that building it does not raise the process's peak memory.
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
        if (file_.write(chunk_) != chunk_.size())
            qFatal("cannot write %s", qPrintable(file_.fileName()));
        chunk_.clear();
    }

private:
    QFile file_;
    QByteArray chunk_;
};

inline QByteArray hex(QRandomGenerator& rng) {
    return "x" + QByteArray::number(rng.generate() | 0x10000000u, 16);
}

// Roto-like data: many small brace groups of hexadecimal floats, the bulk of real scripts.
inline QByteArray curve_lines(QRandomGenerator& rng, qsizetype bytes) {
    QByteArray out = " curves {{{v x3f99999a}\n  {f 0}\n  {n\n   {layer Root\n";
    while (out.size() < bytes) {
        out += "    {" + hex(rng) + " " + hex(rng) + "} {" + hex(rng) + " " + hex(rng) + "}";
        out += " {a pt1x 0 pt1y 0 str 1 spx " + QByteArray::number(rng.bounded(2048)) + "}\n";
    }
    out += "   }}}}\n";
    return out;
}

// About 55 MB for 20,000 nodes: a Root with only a last frame (so the first frame is searched
// to the end), one node in 64 a Write, and a Viewer with a frame range at the end. The last
// Write node's name goes to `last_write`.
inline QString generate_normal_script(const QString& path, int nodes, QByteArray* last_write) {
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

// About 5 MB for 10,000 blocks: Write blocks that never close, each padded with balanced
// braces, and one name knob at the very end, which every block's body reaches.
inline QString generate_hostile_script(const QString& path, int blocks) {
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

} // namespace morvane::bench
