#pragma once

#include <QByteArray>
#include <cstddef>

namespace morvane {

// Drops every byte that is not part of a well-formed UTF-8 sequence; valid text comes back as is.
QByteArray drop_invalid_utf8(QByteArray data);

// The same in place over data[0, n); returns the new length.
std::size_t drop_invalid_utf8_in_place(char* data, std::size_t n);

// How many bytes at the end of data[0, n) begin a sequence that is cut short there: text that
// comes in pieces keeps them for the next piece, which may complete it.
std::size_t utf8_cut_tail(const char* data, std::size_t n);

} // namespace morvane
