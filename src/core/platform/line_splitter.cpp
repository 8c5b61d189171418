#include "core/platform/line_splitter.h"

namespace morvane {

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
        pending_.append(d + start, i - start);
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
        pending_.append(d + start, n - start);
}

std::optional<QByteArray> LineSplitter::rest() {
    if (pending_.isEmpty())
        return std::nullopt;
    QByteArray r;
    r.swap(pending_);
    return r;
}

} // namespace morvane
