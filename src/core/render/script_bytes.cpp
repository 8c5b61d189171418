#include "core/render/script_bytes.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define MORVANE_UTF8_SSE2
#endif

namespace morvane {

namespace {

// Length of the well-formed UTF-8 sequence at `p`, or 0 when the byte there starts none.
std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < left && p[i] >= lo && p[i] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// Offset of the first byte that starts no well-formed sequence, or `n`.
std::size_t first_invalid_utf8(const unsigned char* p, std::size_t n, std::size_t from) {
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::size_t i = from;
    while (i < n) {
        // Plain ASCII, the bulk of a script, 64 (with SSE2), 32 and then 8 bytes at a time.
#if defined(MORVANE_UTF8_SSE2)
        while (i + 64 <= n) {
            const auto load = [&](std::size_t k) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k));
            };
            const __m128i any =
                _mm_or_si128(_mm_or_si128(load(0), load(16)), _mm_or_si128(load(32), load(48)));
            if (_mm_movemask_epi8(any) != 0)
                break;
            i += 64;
        }
#endif
        if (i + 32 <= n) {
            std::uint64_t w[4];
            std::memcpy(w, p + i, 32);
            if (((w[0] | w[1] | w[2] | w[3]) & highs) == 0) {
                i += 32;
                continue;
            }
        }
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & highs) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t len = utf8_sequence_length(p + i, n - i);
        if (len == 0)
            return i;
        i += len;
    }
    return n;
}

} // namespace

// Drops the bytes that start no well-formed UTF-8 sequence, moving the rest down.
std::size_t drop_invalid_utf8_in_place(char* data, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::size_t bad = first_invalid_utf8(p, n, 0);
    std::size_t out = bad;
    while (bad < n) {
        const std::size_t from = bad + 1;
        bad = first_invalid_utf8(p, n, from);
        std::memmove(data + out, data + from, bad - from);
        out += bad - from;
    }
    return out;
}

std::size_t utf8_cut_tail(const char* data, std::size_t n) {
    for (std::size_t k = 1; k <= 3 && k <= n; ++k) {
        const auto c = static_cast<unsigned char>(data[n - k]);
        if (c < 0x80)
            return 0; // no sequence goes on past ASCII
        if (c >= 0xC0) {
            // A leading byte: the length it announces (one that starts no sequence at all is
            // dropped just the same once its piece is complete).
            const std::size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            return want > k ? k : 0;
        }
    }
    return 0;
}

QByteArray drop_invalid_utf8(QByteArray data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const std::size_t n = static_cast<std::size_t>(data.size());
    if (first_invalid_utf8(p, n, 0) == n)
        return data; // no copy for the usual, valid text
    data.truncate(static_cast<qsizetype>(drop_invalid_utf8_in_place(data.data(), n)));
    return data;
}

} // namespace morvane
