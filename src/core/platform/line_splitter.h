#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstring>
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

    // Calls `on_line(QByteArrayView)` for every line completed by `chunk` (without its end), in
    // order. A line that lies inside `chunk` is given in place, without a copy; every view is
    // valid only during its call.
    template <typename OnLine> void feed(QByteArrayView chunk, OnLine&& on_line);
    // Appends every line completed by `chunk` (without its end) to `out`.
    void feed(QByteArrayView chunk, QList<QByteArray>& out) {
        feed(chunk, [&out](QByteArrayView line) { out.append(line.toByteArray()); });
    }
    // The last line when the stream ended without a line end.
    std::optional<QByteArray> rest();

private:
    // Where to cut a part of MAX_LINE bytes followed by `next`: at its end, or before the start
    // of a UTF-8 sequence that would otherwise be split.
    static qsizetype cut_position(QByteArrayView part, char next);
    // Adds bytes of the unfinished line, giving away parts of it while it is too long.
    template <typename OnLine>
    void append_pending(const char* data, qsizetype size, OnLine& on_line);

    QByteArray pending_;
    bool skip_lf_ = false;
};

template <typename OnLine>
void LineSplitter::append_pending(const char* data, qsizetype size, OnLine& on_line) {
    while (pending_.size() + size > MAX_LINE) {
        if (pending_.isEmpty()) {
            // A whole part inside `data`: given in place.
            const qsizetype cut = cut_position(QByteArrayView(data, MAX_LINE), data[MAX_LINE]);
            on_line(QByteArrayView(data, cut));
            data += cut;
            size -= cut;
            continue;
        }
        const qsizetype room = MAX_LINE - pending_.size();
        pending_.append(data, room);
        data += room;
        size -= room;
        const qsizetype cut = cut_position(pending_, data[0]);
        on_line(QByteArrayView(pending_.constData(), cut));
        // The few bytes of a sequence cut off start the next part.
        pending_.remove(0, cut);
    }
    pending_.append(data, size);
}

template <typename OnLine> void LineSplitter::feed(QByteArrayView chunk, OnLine&& on_line) {
    const char* d = chunk.data();
    const char* const end = d + chunk.size();
    if (chunk.isEmpty())
        return;
    if (skip_lf_ && *d == '\n')
        ++d;
    skip_lf_ = false;
    // The next "\n" and "\r" at or after `d`, each searched again only once passed: two plain
    // byte scans over the chunk in all.
    const auto find = [end](const char* from, char c) {
        const void* at = from < end ? std::memchr(from, c, size_t(end - from)) : nullptr;
        return at ? static_cast<const char*>(at) : end;
    };
    const char* lf = find(d, '\n');
    const char* cr = find(d, '\r');
    while (d < end) {
        if (lf < d)
            lf = find(d, '\n');
        if (cr < d)
            cr = find(d, '\r');
        const char* e = lf < cr ? lf : cr;
        if (e == end)
            break;
        if (pending_.isEmpty() && e - d <= MAX_LINE) {
            on_line(QByteArrayView(d, e - d));
        } else {
            append_pending(d, e - d, on_line);
            on_line(QByteArrayView(pending_));
            pending_.resize(0); // keeps its room for the next line
        }
        d = e + 1;
        if (*e == '\r') {
            if (d < end) {
                if (*d == '\n')
                    ++d;
            } else {
                skip_lf_ = true;
            }
        }
    }
    if (d < end)
        append_pending(d, end - d, on_line);
}

} // namespace morvane
