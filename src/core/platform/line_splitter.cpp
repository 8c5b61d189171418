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

} // namespace

qsizetype LineSplitter::cut_position(QByteArrayView part, char next) {
    const qsizetype end = part.size();
    if (!is_continuation(next))
        return end;
    for (qsizetype back = 1; back <= 3 && back <= end; ++back) {
        const char c = part[end - back];
        if (is_continuation(c))
            continue;
        // The sequence starting at `c` runs past the cut: keep it whole for the next part.
        return sequence_length(c) > back ? end - back : end;
    }
    return end; // not UTF-8: any place is as good as another
}

std::optional<QByteArray> LineSplitter::rest() {
    if (pending_.isEmpty())
        return std::nullopt;
    QByteArray r;
    r.swap(pending_);
    return r;
}

} // namespace morvane
