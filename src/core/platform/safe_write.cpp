#include "core/platform/safe_write.h"

#include <QCoreApplication>
#include <QSaveFile>

namespace morvane {

namespace {

WriteResult failure(const QSaveFile& file) {
    QString reason = file.errorString();
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        reason =
            QCoreApplication::translate("morvane::SafeWrite", "写入 %1 失败").arg(file.fileName());
    return {false, reason};
}

} // namespace

WriteResult write_file_safely(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file);
    if (file.write(bytes) != bytes.size()) {
        const WriteResult result = failure(file);
        file.cancelWriting();
        return result;
    }
    // QSaveFile buffers small writes; on Qt 6.4 a flush that fails inside commit() goes
    // unnoticed and an empty file replaces the good one, so the flush is checked here.
    if (!file.flush()) {
        const WriteResult result = failure(file);
        file.cancelWriting();
        return result;
    }
    if (!file.commit())
        return failure(file);
    return {true, QString()};
}

} // namespace morvane
