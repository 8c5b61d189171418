#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace morvane {

// One frame file opened for checking: only a regular file, opened without blocking, read in
// small pieces at given offsets so that a check never reads more than it needs.
class FrameFile {
public:
    FrameFile() = default;
    FrameFile(const FrameFile&) = delete;
    FrameFile& operator=(const FrameFile&) = delete;

    // Opens `path`; an empty string on success, else why it could not be opened.
    QString open(const QString& path);

    qint64 size() const { return size_; }

    // Reads exactly `n` bytes at `offset` into `out`; false when the file holds fewer there or
    // the read fails.
    bool read_at(qint64 offset, void* out, qint64 n);

    // Reads up to `n` bytes at `offset`; the count read, or -1 on a failed read.
    qint64 read_some(qint64 offset, void* out, qint64 n);

    // Reads up to `n` bytes from where the last sequential read ended (the start at first),
    // through a small buffer; the count read, 0 at the end, -1 on a failed read.
    qint64 read_next(void* out, qint64 n);

private:
    QFile file_;
    qint64 size_ = 0;
    QByteArray buffer_;    // read ahead for read_next
    qint64 buffer_at_ = 0; // the file offset of buffer_[0]
    qint64 next_ = 0;      // the offset read_next goes on from
};

} // namespace morvane
