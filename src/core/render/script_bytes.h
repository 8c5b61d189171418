#pragma once

#include "core/render/nk_text.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace morvane {

// Drops every byte that is not part of a well-formed UTF-8 sequence; valid text comes back as is.
QByteArray drop_invalid_utf8(QByteArray data);

// The same in place over data[0, n); returns the new length.
std::size_t drop_invalid_utf8_in_place(char* data, std::size_t n);

// How many bytes at the end of data[0, n) begin a sequence that is cut short there: text that
// comes in pieces keeps them for the next piece, which may complete it.
std::size_t utf8_cut_tail(const char* data, std::size_t n);

// A whole script in memory as UTF-8 with invalid bytes dropped. The file is read, never
// mapped: a mapped file that another program cuts short while it is scanned would end this
// process with a bus error on POSIX systems.
class ScriptBytes {
public:
    ScriptBytes() = default;
    ScriptBytes(const ScriptBytes&) = delete;
    ScriptBytes& operator=(const ScriptBytes&) = delete;

    // Reads the whole file; false when it cannot be opened or read.
    bool read(const QString& path);

    nk::Text text() const { return nk::Text(data_, size_); }

private:
    // Reads the file into memory that is not cleared first, a piece at a time; false on a
    // read error.
    bool read_whole();

    static constexpr qsizetype PIECE = qsizetype(64) * 1024;

    QFile file_;
    QByteArray array_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace morvane
