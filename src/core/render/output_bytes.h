#pragma once

#include <QByteArrayView>

namespace morvane {

// Whether every byte is ASCII, eight at a time.
bool is_ascii(QByteArrayView bytes);

// Whether the system's 8-bit encoding, in which a child's output is decoded, is UTF-8.
bool local_8bit_is_utf8();

// Whether `raw` decodes with the system's encoding and encodes back to UTF-8 as the very same
// bytes (QString::fromLocal8Bit(raw).toUtf8() == raw), decided on the bytes alone: true for
// ASCII, and for well-formed UTF-8 that starts with no byte order mark when the system's
// encoding is UTF-8.
bool decodes_unchanged(QByteArrayView raw);

} // namespace morvane
