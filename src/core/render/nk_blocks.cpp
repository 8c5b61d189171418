#include "core/render/nk_blocks.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define MORVANE_SCAN_SSE2
#endif

namespace morvane::nk {

namespace {

// Whether the "{" at `brace` ends a match of `\bWrite\s*\{` (letter case ignored).
bool opens_write(Text t, std::size_t brace) {
    std::size_t i = brace;
    while (i > 0 && is_space(at(t, i - 1)))
        --i;
    // Most braces follow no "e" at all: settle those before the full comparison.
    return i >= 5 && to_lower(at(t, i - 1)) == 'e' && equals_ci_at(t, i - 5, "write") &&
           word_starts_at(t, i - 5);
}

#if defined(MORVANE_SCAN_SSE2)
// The bytes of one chunk of text that the Write block search looks at, one bit per byte
// (bit k for the chunk's byte k).
struct ChunkMasks {
    std::uint64_t opens;  // "{"
    std::uint64_t closes; // "}"
    std::uint64_t e;      // "e" or "E"
    std::uint64_t space;  // " " or "\t".."\r"
};

constexpr std::size_t CHUNK = 32;

ChunkMasks chunk_masks(const char* p) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const auto bits = [](__m128i a, __m128i b) {
        return std::uint64_t(std::uint32_t(_mm_movemask_epi8(a))) |
               std::uint64_t(std::uint32_t(_mm_movemask_epi8(b))) << 16;
    };
    const auto eq = [&](char c) {
        const __m128i v = _mm_set1_epi8(c);
        return bits(_mm_cmpeq_epi8(lo, v), _mm_cmpeq_epi8(hi, v));
    };
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i e = _mm_set1_epi8('e');
    // Signed bytes: those >= 0x80 are negative, so never in "\t".."\r".
    const auto controls = [](__m128i v) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('\t' - 1)),
                             _mm_cmplt_epi8(v, _mm_set1_epi8('\r' + 1)));
    };
    return {eq('{'), eq('}'),
            bits(_mm_cmpeq_epi8(_mm_or_si128(lo, case_bit), e),
                 _mm_cmpeq_epi8(_mm_or_si128(hi, case_bit), e)),
            eq(' ') | bits(controls(lo), controls(hi))};
}
#endif

#if defined(MORVANE_SCAN_SSE2)
// Number of bits set, without the instruction that the baseline x86-64 target lacks.
int count_bits(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((x * 0x0101010101010101ULL) >> 56);
}
#endif

} // namespace

std::vector<Block> find_write_blocks(Text t) {
    std::vector<Block> blocks;
    struct Open {
        std::int64_t depth;
        std::size_t block;
    };
    std::vector<Open> open;
    std::int64_t depth = 0;
    const auto visit = [&](std::size_t i) {
        if (t[i] == '{') {
            ++depth;
            if (opens_write(t, i)) {
                open.push_back({depth, blocks.size()});
                blocks.push_back({i + 1, t.size()});
            }
        } else {
            --depth;
            if (!open.empty() && open.back().depth > depth) {
                blocks[open.back().block].end = i + 1;
                open.pop_back();
            }
        }
    };
#if defined(MORVANE_SCAN_SSE2)
    std::size_t i = 0;
    const std::size_t n = t.size();
    std::uint64_t prev_e = 0;     // the last chunk's "e" and "E" bytes
    std::uint64_t prev_space = 0; // and its white space bytes
    for (; i + CHUNK <= n; i += CHUNK) {
        const ChunkMasks m = chunk_masks(t.data() + i);
        // Each byte's flag moved onto the byte after it, and onto the one after that.
        const std::uint64_t e1 = (m.e << 1) | (prev_e >> (CHUNK - 1));
        const std::uint64_t e2 = (m.e << 2) | (prev_e >> (CHUNK - 2));
        const std::uint64_t s1 = (m.space << 1) | (prev_space >> (CHUNK - 1));
        const std::uint64_t s2 = (m.space << 2) | (prev_space >> (CHUNK - 2));
        prev_e = m.e;
        prev_space = m.space;
        if (open.empty() && (m.opens & (e1 | (s1 & (e2 | s2)))) == 0) {
            depth += count_bits(m.opens) - count_bits(m.closes);
            continue;
        }
        for (std::uint64_t mask = m.opens | m.closes; mask != 0; mask &= mask - 1)
            visit(i + std::size_t(std::countr_zero(mask)));
    }
    for (; i < n; ++i) {
        if (t[i] == '{' || t[i] == '}')
            visit(i);
    }
#else
    for (std::size_t i = next_brace(t, 0); i != npos; i = next_brace(t, i + 1))
        visit(i);
#endif
    return blocks;
}

NameMatch next_name(Text t, std::size_t from, bool ignore_case) {
    for (std::size_t m = from;; ++m) {
        m = ignore_case ? find_ci(t, "name", m) : t.find("name", m);
        if (m == npos)
            return {};
        if (!word_starts_at(t, m))
            continue;
        const std::size_t value = skip_space(t, m + 4, t.size());
        if (value == m + 4 || value == t.size())
            continue;
        std::size_t end = value;
        while (end < t.size() && !is_space(at(t, end)))
            ++end;
        return {m, {value, end}};
    }
}

std::optional<Block> find_root_block(Text t) {
    for (std::size_t m = t.find("Root"); m != npos; m = t.find("Root", m + 1)) {
        if (!word_starts_at(t, m))
            continue;
        const std::size_t brace = skip_space(t, m + 4, t.size());
        if (brace >= t.size() || t[brace] != '{')
            continue;
        std::int64_t depth = 1;
        for (std::size_t i = next_brace(t, brace + 1); i != npos; i = next_brace(t, i + 1)) {
            depth += t[i] == '{' ? 1 : -1;
            if (depth == 0)
                return Block{brace + 1, i + 1};
        }
        return Block{brace + 1, t.size()};
    }
    return std::nullopt;
}

} // namespace morvane::nk
