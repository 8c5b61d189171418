#pragma once

// A stand-in for ffmpeg, for tests of what starts it rather than of the movie it makes.
#include <QFile>
#include <QString>

namespace morvane::test {

// Writes a shell script at `path` that acts as ffmpeg making a preview: it runs `extra` first,
// then prints "frame=N" lines up to the count after "-frames:v" and writes a few bytes to its
// last argument, the movie. Returns `path`.
inline QString fake_ffmpeg(const QString& path, const QString& extra = QString()) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write("#!/bin/sh\n" + extra.toUtf8() +
            "\nn=1\nfor a in \"$@\"; do\n"
            "  [ \"$prev\" = \"-frames:v\" ] && n=\"$a\"\n  prev=\"$a\"; out=\"$a\"\ndone\n"
            "i=1\nwhile [ $i -le $n ]; do echo \"frame=$i\"; i=$((i+1)); done\n"
            "printf movie > \"$out\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace morvane::test
