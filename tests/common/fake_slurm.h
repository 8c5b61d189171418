#pragma once

// Stand-ins for Slurm's command-line tools, for farm tests that need no cluster.
#include <QDir>
#include <QFile>
#include <QTest>
#include <utility>

namespace morvane::test {

inline void write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Stand-ins for Slurm's tools in `dir`: sbatch notes its arguments in sbatch.args and runs
// `sbatch_body` (by default it answers with job 4242), squeue prints squeue.out, scancel and
// scontrol note their arguments in scancel.args and scontrol.args.
inline void fake_tools(const QString& dir, const QByteArray& sbatch_body = "echo 4242\n") {
    const QByteArray d = QFile::encodeName(dir);
    const QList<std::pair<QString, QByteArray>> tools{
        {QStringLiteral("sbatch"),
         "printf '%s\\n' \"$@\" >>'" + d + "/sbatch.args'\n" + sbatch_body},
        {QStringLiteral("squeue"), "cat '" + d + "/squeue.out' 2>/dev/null\nexit 0\n"},
        {QStringLiteral("scancel"), "printf '%s\\n' \"$@\" >>'" + d + "/scancel.args'\n"},
        {QStringLiteral("scontrol"), "printf '%s\\n' \"$@\" >>'" + d + "/scontrol.args'\n"}};
    for (const auto& [name, body] : tools) {
        const QString path = QDir(dir).filePath(name);
        write_all(path, "#!/bin/sh\n" + body);
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
}

} // namespace morvane::test
