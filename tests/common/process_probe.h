#pragma once

// Looks at other processes through /proc, for tests that check that nothing a child started
// is left running. Linux only; the tests that use it skip elsewhere.
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#if !defined(_WIN32)
#include <csignal>
#include <unistd.h>
#endif

namespace morvane::test {

// The process group of `pid`; -1 when the process is gone or has ended (a zombie).
inline qint64 live_pgid(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return -1;
    // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3 || fields[0] == "Z" || fields[0] == "X")
        return -1;
    return fields[2].toLongLong();
}

// The live processes of the process group `pgid`.
inline QList<qint64> live_members(qint64 pgid) {
    QList<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (ok && live_pgid(pid) == pgid)
            out.append(pid);
    }
    return out;
}

// The pid a simulator's "spawn" wrote to `path`; 0 while the file is not there.
inline qint64 read_pid_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().trimmed().toLongLong();
}

// Ends a helper that a failed test left behind; harmless when it is gone.
inline void end_leftover(qint64 pid) {
#if !defined(_WIN32)
    if (live_pgid(pid) >= 0)
        ::kill(pid_t(pid), SIGKILL);
#else
    Q_UNUSED(pid);
#endif
}

} // namespace morvane::test
