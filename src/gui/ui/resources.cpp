#include "gui/ui/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace morvane {

QString resource_path(const QString& name) {
    const QString app_dir = QCoreApplication::applicationDirPath();
    if (!app_dir.isEmpty() &&
        QFileInfo(QDir(app_dir).filePath(QStringLiteral("resources"))).isDir())
        return QDir(app_dir).filePath(QStringLiteral("resources/") + name);
    return QDir::current().filePath(QStringLiteral("resources/") + name);
}

QIcon icon(const QString& name) {
    const QString path = resource_path(name);
    if (!QFileInfo::exists(path))
        return QIcon();
    return QIcon(path);
}

} // namespace morvane
