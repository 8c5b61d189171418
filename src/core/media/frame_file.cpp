/*
 * Wraps one regular file for positioned reads that stay within the size recorded at open. It adds
 * a sequential reader that keeps its own position and a 64 KiB read-ahead buffer. read_next
 * refills that buffer through read_some, so both paths share the same bounds checks.
 */
#include "core/media/frame_file.h"

#include "core/platform/regular_file.h"

#include <algorithm>
#include <cstring>

namespace morvane {

QString FrameFile::open(const QString& path) {
    // Unbuffered: a check reads a few small pieces, and a buffer would read ahead for nothing.
    const QString error =
        open_regular_file(file_, path, QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (error.isEmpty())
        size_ = file_.size();
    return error;
}

qint64 FrameFile::read_some(qint64 offset, void* out, qint64 n) {
    if (offset < 0 || n < 0)
        return -1;
    // An offset at or past the recorded size returns 0 without seeking, so bytes appended after
    // open are never read.
    if (offset >= size_ || n == 0)
        return 0;
    if (!file_.seek(offset))
        return -1;
    return file_.read(static_cast<char*>(out), n);
}

bool FrameFile::read_at(qint64 offset, void* out, qint64 n) {
    // The test is written as n > size_ - offset rather than offset + n > size_, so a huge n cannot
    // overflow.
    if (offset < 0 || n < 0 || offset > size_ || n > size_ - offset)
        return false;
    return read_some(offset, out, n) == n;
}

qint64 FrameFile::read_next(void* out, qint64 n) {
    constexpr qint64 BLOCK = 64 << 10;
    auto* dst = static_cast<char*>(out);
    qint64 done = 0;
    while (done < n) {
        const qint64 in_buffer = buffer_at_ + buffer_.size() - next_;
        // The buffer is refilled once it is used up. On a 100 000-byte file, reads get 65 536 and
        // then 34 464 bytes, and a third read gets 0, which ends the loop with the partial count.
        // A failed read drops the buffer.
        if (next_ < buffer_at_ || in_buffer <= 0) {
            buffer_.resize(BLOCK);
            const qint64 got = read_some(next_, buffer_.data(), BLOCK);
            if (got < 0) {
                buffer_.clear();
                return -1;
            }
            buffer_.resize(got);
            buffer_at_ = next_;
            if (got == 0)
                break;
            continue;
        }
        const qint64 take = std::min(in_buffer, n - done);
        std::memcpy(dst + done, buffer_.constData() + (next_ - buffer_at_), std::size_t(take));
        done += take;
        next_ += take;
    }
    return done;
}

} // namespace morvane
