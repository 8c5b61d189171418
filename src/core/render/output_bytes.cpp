#include "core/render/output_bytes.h"

#include <QString>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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

// The length of the well-formed UTF-8 character at `p[i]` (not ASCII), 0 when there is none: no
// overlong form, no surrogate, nothing above U+10FFFF, no sequence cut short.
std::size_t utf8_char(const unsigned char* p, std::size_t i, std::size_t n) {
    const auto cont = [p](std::size_t at) { return (p[at] & 0xC0) == 0x80; };
    const unsigned char b = p[i];
    if (b >= 0xC2 && b <= 0xDF)
        return i + 1 < n && cont(i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (i + 2 >= n || !cont(i + 1) || !cont(i + 2))
            return 0;
        const unsigned char c = p[i + 1];
        if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F))
            return 0; // overlong, or a surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (i + 3 >= n || !cont(i + 1) || !cont(i + 2) || !cont(i + 3))
            return 0;
        const unsigned char c = p[i + 1];
        if ((b == 0xF0 && c < 0x90) || (b == 0xF4 && c > 0x8F))
            return 0; // overlong, or above U+10FFFF
        return 4;
    }
    return 0;
}

#if defined(__SSE2__) || defined(_M_X64)
// Sixteen bytes from the character boundary `i` made of ASCII and of two- and three-byte
// sequences that need no further look (leads C2..DF, E1..EC, EE, EF): how many bytes of whole
// characters they and the one or two bytes after them hold, 0 when they hold anything else.
std::size_t plain_block(const unsigned char* p, std::size_t i, std::size_t n) {
    if (i + 18 > n)
        return 0;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto below = [&v](int c) { return _mm_cmplt_epi8(v, _mm_set1_epi8(char(c))); };
    const auto above = [&v](int c) { return _mm_cmpgt_epi8(v, _mm_set1_epi8(char(c))); };
    const auto bits = [](__m128i m) { return unsigned(_mm_movemask_epi8(m)); };
    // As signed bytes: 80..BF are -128..-65, C2..DF -62..-33, E1..EF -31..-17 (ED is -19).
    const unsigned ascii = ~bits(v) & 0xFFFFu;
    const unsigned cont = bits(below(-64));
    const unsigned lead2 = bits(_mm_and_si128(above(-63), below(-32)));
    const unsigned lead3 = bits(_mm_and_si128(
        _mm_and_si128(above(-32), below(-16)),
        _mm_xor_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(-19))), _mm_set1_epi8(char(-1)))));
    if ((ascii | cont | lead2 | lead3) != 0xFFFFu)
        return 0;
    const unsigned wanted = (lead2 << 1) | (lead3 << 1) | (lead3 << 2);
    if ((wanted & 0xFFFFu) != cont)
        return 0;
    // Continuation bytes the last lead wants past the sixteen.
    std::size_t size = 16;
    for (unsigned spill = wanted >> 16; spill != 0; spill >>= 1, ++size) {
        if ((p[i + size] & 0xC0) != 0x80)
            return 0;
    }
    return size;
}
#endif

// Well-formed UTF-8 as the Unicode standard defines it.
bool is_utf8(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            i += ascii_prefix(p + i, n - i);
            continue;
        }
#if defined(__SSE2__) || defined(_M_X64)
        if (const std::size_t plain = plain_block(p, i, n)) {
            i += plain;
            continue;
        }
#endif
        const std::size_t size = utf8_char(p, i, n);
        if (size == 0)
            return false;
        i += size;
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
