#include "core/platform/regular_file.h"

#include "core/platform/native/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstring>

namespace morvane {

namespace {

QString not_regular_text() {
    return QCoreApplication::translate("morvane::RegularFile", "不是普通文件");
}

// Where there are no descriptors (Windows): the checks that Qt can make before the open.
QString open_checked_by_name(QFile& file, const QString& path, QIODevice::OpenMode mode,
                             bool append) {
    // Named pipes and devices live under \\.\ and \\?\ namespaces; anything else that is not a
    // regular file is refused before the open.
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(QStringLiteral("\\\\.\\")) ||
        native.startsWith(QStringLiteral("\\\\?\\")))
        return not_regular_text();
    const QFileInfo fi(path);
    if (fi.exists() && !fi.isFile())
        return not_regular_text();
    if (!append && !fi.exists())
        return QCoreApplication::translate("morvane::RegularFile", "文件不存在");
    file.setFileName(path);
    if (!file.open(mode))
        return file.errorString();
    return QString();
}

} // namespace

QString open_regular_file(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    if (path.isEmpty())
        return QCoreApplication::translate("morvane::RegularFile", "路径为空");
    const bool append = mode.testFlag(QIODevice::WriteOnly);
    const native::RegularOpen opened =
        native::open_regular(QFile::encodeName(path).constData(), append);
    switch (opened.status) {
    case native::RegularOpen::Unsupported:
        return open_checked_by_name(file, path, mode, append);
    case native::RegularOpen::NotRegular:
        return not_regular_text();
    case native::RegularOpen::Failed:
        return QString::fromLocal8Bit(std::strerror(opened.error));
    case native::RegularOpen::Opened:
        break;
    }
    if (!file.open(opened.descriptor, mode, QFileDevice::AutoCloseHandle)) {
        native::close_descriptor(opened.descriptor);
        return file.errorString();
    }
    return QString();
}

RegularRead read_regular_file(const QString& path, qint64 max_bytes) {
    RegularRead r;
    QFile f;
    r.error = open_regular_file(f, path, QIODevice::ReadOnly);
    if (!r.error.isEmpty())
        return r;
    if (f.size() > max_bytes) {
        r.error = QCoreApplication::translate("morvane::RegularFile", "文件过大（超过 %1 字节）")
                      .arg(max_bytes);
        return r;
    }
    // Read one byte past the bound so that a file that grew after the size check is caught.
    r.bytes = f.read(max_bytes + 1);
    if (r.bytes.size() > max_bytes) {
        r.bytes.clear();
        r.error = QCoreApplication::translate("morvane::RegularFile", "文件过大（超过 %1 字节）")
                      .arg(max_bytes);
    } else if (f.error() != QFileDevice::NoError) {
        r.bytes.clear();
        r.error = f.errorString();
    }
    return r;
}

} // namespace morvane
