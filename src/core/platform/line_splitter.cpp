#include "core/platform/line_splitter.h"

namespace morvane {

namespace {

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence that `lead` starts; 0 for a byte that starts none.
qsizetype sequence_length(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

// Where to cut `line` (MAX_LINE bytes, followed by `next`): at its end, or before the start
// of a UTF-8 sequence that would otherwise be split.
qsizetype cut_position(const QByteArray& line, char next) {
    const qsizetype end = line.size();
    if (!is_continuation(next))
        return end;
    for (qsizetype back = 1; back <= 3 && back <= end; ++back) {
        const char c = line[end - back];
        if (is_continuation(c))
            continue;
        // The sequence starting at `c` runs past the cut: keep it whole for the next part.
        return sequence_length(c) > back ? end - back : end;
    }
    return end; // not UTF-8: any place is as good as another
}

} // namespace

void LineSplitter::append_pending(const char* data, qsizetype size, QList<QByteArray>& out) {
    while (pending_.size() + size > MAX_LINE) {
        const qsizetype room = MAX_LINE - pending_.size();
        pending_.append(data, room);
        data += room;
        size -= room;
        const qsizetype cut = cut_position(pending_, data[0]);
        if (cut == pending_.size()) {
            out.append(pending_);
            pending_.clear();
        } else {
            out.append(pending_.left(cut));
            pending_.remove(0, cut);
        }
    }
    pending_.append(data, size);
}

void LineSplitter::feed(const QByteArray& chunk, QList<QByteArray>& out) {
    const char* d = chunk.constData();
    const qsizetype n = chunk.size();
    qsizetype start = 0;
    if (skip_lf_ && n > 0 && d[0] == '\n')
        start = 1;
    if (n > 0)
        skip_lf_ = false;
    for (qsizetype i = start; i < n; ++i) {
        const char c = d[i];
        if (c != '\n' && c != '\r')
            continue;
        append_pending(d + start, i - start, out);
        out.append(pending_);
        pending_.clear();
        if (c == '\r') {
            if (i + 1 < n) {
                if (d[i + 1] == '\n')
                    ++i;
            } else {
                skip_lf_ = true;
            }
        }
        start = i + 1;
    }
    if (start < n)
        append_pending(d + start, n - start, out);
}

std::optional<QByteArray> LineSplitter::rest() {
    if (pending_.isEmpty())
        return std::nullopt;
    QByteArray r;
    r.swap(pending_);
    return r;
}

} // namespace morvane
