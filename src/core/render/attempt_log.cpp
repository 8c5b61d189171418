#include "core/render/attempt_log.h"

#include <QDir>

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

} // namespace morvane
