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

// Whether window[0, end) ends with `\bWrite\s*` (letter case ignored). A white space run that
// reaches back to `fresh` leaves the answer to the text before it, `before`.
bool ends_with_write(Text t, std::size_t end, std::size_t fresh, bool before) {
    std::size_t i = end;
    while (i > fresh && is_space(at(t, i - 1)))
        --i;
    if (i == fresh)
        return before;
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

void WriteBlockScan::take(Text t, std::size_t fresh, std::size_t base) {
    const auto visit = [&](std::size_t i) {
        if (t[i] == '{') {
            ++depth_;
            if (ends_with_write(t, i, fresh, write_before_)) {
                open_.push_back({depth_, blocks_.size()});
                blocks_.push_back({base + i + 1, npos});
            }
        } else {
            --depth_;
            if (!open_.empty() && open_.back().depth > depth_) {
                blocks_[open_.back().block].end = base + i + 1;
                open_.pop_back();
            }
        }
    };
    const std::size_t n = t.size();
    std::size_t i = fresh;
#if defined(MORVANE_SCAN_SSE2)
    // Whether the last byte before the chunk that is not white space is an "e" or "E"; when
    // the window holds only white space before the first chunk, maybe.
    std::uint64_t after_e = 0;
    {
        std::size_t k = i;
        while (k > 0 && is_space(at(t, k - 1)))
            --k;
        after_e = k > 0 ? to_lower(at(t, k - 1)) == 'e' : base > 0;
    }
    constexpr std::uint64_t chunk_bits = (std::uint64_t(1) << CHUNK) - 1;
    for (; i + CHUNK <= n; i += CHUNK) {
        const ChunkMasks m = chunk_masks(t.data() + i);
        // The bytes whose last byte before them that is not white space is an "e": those just
        // after one, and the white space runs that start there with the byte that ends each.
        // Adding such a byte's bit to a run's bits carries through the run to its end.
        const std::uint64_t x = ((m.e << 1) | after_e) & chunk_bits;
        const std::uint64_t sum = m.space + x;
        const std::uint64_t after = sum ^ m.space;
        after_e = ((sum >> CHUNK) | (m.e >> (CHUNK - 1))) & 1;
        if (open_.empty() && (m.opens & after) == 0) {
            depth_ += count_bits(m.opens) - count_bits(m.closes);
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
    for (i = next_brace(t, i); i != npos; i = next_brace(t, i + 1))
        visit(i);
#endif
    write_before_ = ends_with_write(t, n, fresh, write_before_);
}

std::vector<Block> WriteBlockScan::finish(std::size_t size) {
    for (Block& b : blocks_) {
        if (b.end == npos)
            b.end = size;
    }
    open_.clear();
    return std::move(blocks_);
}

std::vector<Block> find_write_blocks(Text t) {
    WriteBlockScan scan;
    scan.take(t, 0, 0);
    return scan.finish(t.size());
}

NameMatch next_name(Text t, std::size_t from, bool ignore_case) {
    return next_name_in_window(t, from, ignore_case, false).match;
}

NameSearch next_name_in_window(Text t, std::size_t from, bool ignore_case, bool more) {
    const std::size_t n = t.size();
    for (std::size_t m = from;; ++m) {
        m = ignore_case ? find_ci(t, "name", m) : t.find("name", m);
        if (m == npos) {
            // A "name" may start in the last three bytes.
            return more ? NameSearch{{}, std::max(from, n >= 3 ? n - 3 : 0)} : NameSearch{};
        }
        if (!word_starts_at(t, m))
            continue;
        const std::size_t value = skip_space(t, m + 4, n);
        if (value == n && more)
            return {{}, m};
        if (value == m + 4 || value == n)
            continue;
        std::size_t end = value;
        while (end < n && !is_space(at(t, end)))
            ++end;
        if (end == n && more)
            return {{}, m};
        return {{m, {value, end}}, npos};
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
