#include "core/render/attempt_log.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace morvane {

namespace {

// Folders of one name tried before giving up on a unique one.
constexpr int MAX_SUFFIX = 100;

} // namespace

QString batch_log_folder_name(const QDateTime& start, qint64 pid) {
    return QStringLiteral("%1-%2").arg(start.toString(u"yyyyMMdd-HHmmss")).arg(pid);
}

QString make_batch_log_folder(const QString& logs_root, const QDateTime& start, qint64 pid) {
    const QString base = QDir(logs_root).filePath(batch_log_folder_name(start, pid));
    QDir root(logs_root);
    if (!root.mkpath(QStringLiteral(".")))
        return base;
    for (int n = 1; n <= MAX_SUFFIX; ++n) {
        const QString candidate = n == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(n);
        // mkdir fails on a folder already there: two batches never share one.
        if (QDir().mkdir(candidate))
            return candidate;
    }
    return base;
}

QString attempt_log_name(int task_number, int attempt, bool chunk, int first, int last) {
    if (!chunk)
        return QStringLiteral("%1-%2.log").arg(task_number).arg(attempt);
    return QStringLiteral("%1-%2-%3-%4.log").arg(task_number).arg(attempt).arg(first).arg(last);
}

std::optional<AttemptLogName> parse_attempt_log_name(const QString& file_name) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,9})-(\\d{1,9})(?:-(-?\\d{1,9})-(-?\\d{1,9}))?\\.log$"));
    const QRegularExpressionMatch m = re.match(file_name);
    if (!m.hasMatch())
        return std::nullopt;
    AttemptLogName n;
    n.task_number = m.captured(1).toInt();
    n.attempt = m.captured(2).toInt();
    n.chunk = m.hasCaptured(3);
    if (n.chunk) {
        n.first = m.captured(3).toInt();
        n.last = m.captured(4).toInt();
    }
    return n;
}

bool remove_batch_log_folder(const QString& logs_root, const QString& folder) {
    static const QRegularExpression name(QStringLiteral("^\\d{8}-\\d{6}-\\d+(?:-\\d+)?$"));
    if (logs_root.isEmpty() || folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    // The names are compared as written: a recorded path never leads anywhere by "..".
    const QString parent = QDir::cleanPath(QFileInfo(info.absolutePath()).absoluteFilePath());
    if (parent != QDir::cleanPath(QFileInfo(logs_root).absoluteFilePath()) ||
        !name.match(info.fileName()).hasMatch())
        return false;
    if (info.isSymLink() || info.isJunction() || !info.isDir())
        return false;
    // Removes a link found inside as a file, without entering it.
    return QDir(info.absoluteFilePath()).removeRecursively();
}

} // namespace morvane
