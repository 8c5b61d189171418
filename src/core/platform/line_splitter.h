#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace morvane {

// Cuts a child's byte stream into lines: "\n", "\r\n" and a lone "\r" each end one, also
// when a "\r\n" pair is split across two reads. A line longer than MAX_LINE bytes is cut
// into parts of at most MAX_LINE bytes, each given as a line of its own, so that output
// without line ends cannot pile up; a cut that would fall inside a UTF-8 sequence is made
// before the sequence instead.
class LineSplitter {
public:
    static constexpr qsizetype MAX_LINE = 64 * 1024;

    // Appends every line completed by `chunk` (without its end) to `out`.
    void feed(const QByteArray& chunk, QList<QByteArray>& out);
    // The last line when the stream ended without a line end.
    std::optional<QByteArray> rest();

private:
    // Adds bytes of the unfinished line, giving away parts of it while it is too long.
    void append_pending(const char* data, qsizetype size, QList<QByteArray>& out);

    QByteArray pending_;
    bool skip_lf_ = false;
};

} // namespace morvane
