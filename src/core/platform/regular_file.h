#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace morvane {

// Opens `path` for reading (ReadOnly) or appending (WriteOnly | Append, created if missing)
// into `file`, without ever blocking in the open itself: a FIFO, a device, a socket or a folder
// is refused instead of waited on. Returns an empty string on success, else why it failed (in
// the program's language, naming neither the path nor the caller).
QString open_regular_file(QFile& file, const QString& path, QIODevice::OpenMode mode);

// The result of reading a whole outside file.
struct [[nodiscard]] RegularRead {
    QByteArray bytes;
    QString error; // empty when the read succeeded
    explicit operator bool() const { return error.isEmpty(); }
};

// Reads the regular file at `path` whole, refusing anything but a regular file and anything
// larger than `max_bytes` (the error then says so).
RegularRead read_regular_file(const QString& path, qint64 max_bytes);

} // namespace morvane
