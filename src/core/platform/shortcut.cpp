/*
 * Reads a Windows shortcut's target path and arguments by running PowerShell twice, once for each
 * field, each with a query built by shortcut_query and run by run_query under short time limits.
 */
#include "core/platform/shortcut.h"

#include <QProcess>

namespace morvane {

ShortcutQuery shortcut_query(const QString& lnk, const QString& field,
                             const QProcessEnvironment& base) {
    ShortcutQuery q;
    q.program = QStringLiteral("powershell");
    q.arguments = {
        QStringLiteral("-NoP"), QStringLiteral("-C"),
        QStringLiteral("(New-Object -ComObject WScript.Shell).CreateShortcut($env:%1).%2")
            .arg(QLatin1String(SHORTCUT_PATH_VAR), field)};
    q.environment = base;
    // The path is set on the query's copy of the caller's environment, and base is left as it was.
    q.environment.insert(QLatin1String(SHORTCUT_PATH_VAR), lnk);
    return q;
}

namespace {

QString run_query(const ShortcutQuery& q) {
    QProcess p;
    p.setProcessEnvironment(q.environment);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(q.program, q.arguments, QIODevice::ReadOnly);
    // A failure to start within 2 s, to finish within 2 s or to exit normally with code 0 gives an
    // empty text; a hung PowerShell is killed first.
    if (!p.waitForStarted(2000))
        return QString();
    if (!p.waitForFinished(2000)) {
        p.kill();
        p.waitForFinished(1000);
        return QString();
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    // trimmed drops the line break printed after the value.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

std::pair<QString, QString> resolve_shortcut_ex(const QString& lnk, Platform platform) {
    if (platform != Platform::Windows)
        return {};
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString target = run_query(shortcut_query(lnk, QStringLiteral("TargetPath"), env));
    const QString args = run_query(shortcut_query(lnk, QStringLiteral("Arguments"), env));
    return {target, args};
}

} // namespace morvane
