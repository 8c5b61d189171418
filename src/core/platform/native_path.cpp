/*
 * Converts a Qt path into the string the system's file calls take, with no other change.
 */
#include "core/platform/native_path.h"

#include <QFile>

namespace morvane {

native::NativeString native_path(const QString& path) {
#if defined(Q_OS_WIN)
    return path.toStdWString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

} // namespace morvane
