#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace morvane {

// Cuts a child's byte stream into lines: "\n", "\r\n" and a lone "\r" each end one, also
// when a "\r\n" pair is split across two reads.
class LineSplitter {
public:
    // Appends every line completed by `chunk` (without its end) to `out`.
    void feed(const QByteArray& chunk, QList<QByteArray>& out);
    // The last line when the stream ended without a line end.
    std::optional<QByteArray> rest();

private:
    QByteArray pending_;
    bool skip_lf_ = false;
};

} // namespace morvane
