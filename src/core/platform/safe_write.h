#pragma once

#include <QByteArray>
#include <QString>

namespace morvane {

// The outcome of a file write: `error` says why it failed and is never empty on failure.
struct [[nodiscard]] WriteResult {
    bool ok = false;
    QString error;
    explicit operator bool() const { return ok; }
};

// Replaces the file at `path` with exactly `bytes`, through a temporary file that is renamed
// over it only once every byte has reached the disk. A short write, a failed flush (a full
// disk) or a failed rename cancels the temporary file and leaves the old file as it was.
WriteResult write_file_safely(const QString& path, const QByteArray& bytes);

} // namespace morvane
