#include "core/render/output_bytes.h"

#include <QString>
#include <cstdint>
#include <cstring>

namespace morvane {

namespace {

constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;

// Length of the ASCII run at the start of `p` (up to `n`).
std::size_t ascii_prefix(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & HIGHS)
            break;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Well-formed UTF-8 as the Unicode standard defines it: no overlong form, no surrogate, nothing
// above U+10FFFF, no sequence cut short.
bool is_utf8(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    const auto cont = [p](std::size_t at) { return (p[at] & 0xC0) == 0x80; };
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            i += ascii_prefix(p + i, n - i);
            continue;
        }
        if (i + 3 <= n && (b & 0xF0) == 0xE0) {
            // The common case of Chinese text first: a three-byte sequence.
            const unsigned char c = p[i + 1];
            if ((c & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80)
                return false;
            if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F))
                return false; // overlong, or a surrogate
            i += 3;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            if (i + 1 >= n || !cont(i + 1))
                return false;
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (i + 2 >= n || !cont(i + 1) || !cont(i + 2))
                return false;
            const unsigned char c = p[i + 1];
            if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F))
                return false; // overlong, or a surrogate
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (i + 3 >= n || !cont(i + 1) || !cont(i + 2) || !cont(i + 3))
                return false;
            const unsigned char c = p[i + 1];
            if ((b == 0xF0 && c < 0x90) || (b == 0xF4 && c > 0x8F))
                return false; // overlong, or above U+10FFFF
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool is_ascii(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return ascii_prefix(p, std::size_t(bytes.size())) == std::size_t(bytes.size());
}

bool local_8bit_is_utf8() {
    // Sequences of two, three and four bytes: any other encoding reads some of them otherwise.
    static const bool utf8 = [] {
        const QByteArray sample =
            QByteArrayLiteral("\xC3\xA9\xE8\xBF\x9B\xE5\xBA\xA6\xF0\x9F\x8E\xAC");
        return QString::fromLocal8Bit(sample) == QString::fromUtf8(sample);
    }();
    return utf8;
}

bool decodes_unchanged(QByteArrayView raw) {
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const auto n = std::size_t(raw.size());
    const std::size_t ascii = ascii_prefix(p, n);
    if (ascii == n)
        return true;
    if (!local_8bit_is_utf8())
        return false;
    // The decoder drops a byte order mark at the start.
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    return is_utf8(p + ascii, n - ascii);
}

} // namespace morvane
