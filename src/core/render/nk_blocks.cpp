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
constexpr std::size_t CHUNK = 32;

// One chunk of text as the Write block search looks at it: its braces as bytes (0xFF where
// there is one) and the bytes that matter, one bit per byte (bit k for the chunk's byte k).
struct ChunkMasks {
    __m128i opens_lo, opens_hi;   // "{"
    __m128i closes_lo, closes_hi; // "}"
    std::uint64_t opens;
    std::uint64_t e; // "e" or "E"
    // Bytes up to " ": white space, and the control characters, which only make a chunk go
    // brace by brace when it need not.
    std::uint64_t space;

    explicit ChunkMasks(const char* p) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        opens_lo = eq(lo, '{');
        opens_hi = eq(hi, '{');
        closes_lo = eq(lo, '}');
        closes_hi = eq(hi, '}');
        const __m128i case_bit = _mm_set1_epi8(0x20);
        const auto below_space = [&](__m128i v) {
            return _mm_cmpeq_epi8(_mm_min_epu8(v, case_bit), v);
        };
        opens = bits(opens_lo, opens_hi);
        e = bits(eq(_mm_or_si128(lo, case_bit), 'e'), eq(_mm_or_si128(hi, case_bit), 'e'));
        space = bits(below_space(lo), below_space(hi));
    }
    std::uint64_t closes() const { return bits(closes_lo, closes_hi); }

    static std::uint64_t bits(__m128i a, __m128i b) {
        return std::uint64_t(std::uint32_t(_mm_movemask_epi8(a))) |
               std::uint64_t(std::uint32_t(_mm_movemask_epi8(b))) << 16;
    }
};

// Brace counts of chunks that are only counted, kept per byte lane ("{" adds one, "}" takes
// one away) and added up when the depth is needed: at most 2 a chunk in a lane, so a lane's
// count stays in a signed byte for 60 chunks.
class BraceCounts {
public:
    void add(const ChunkMasks& m) {
        lanes_ = _mm_sub_epi8(lanes_, _mm_add_epi8(m.opens_lo, m.opens_hi));
        lanes_ = _mm_add_epi8(lanes_, _mm_add_epi8(m.closes_lo, m.closes_hi));
        ++chunks_;
    }
    bool full() const { return chunks_ == 60; }
    // The sum of all counts since the last one, and a fresh start.
    std::int64_t take() {
        if (chunks_ == 0)
            return 0;
        // Biased to unsigned bytes, summed in two halves.
        const __m128i sums =
            _mm_sad_epu8(_mm_xor_si128(lanes_, _mm_set1_epi8(char(0x80))), _mm_setzero_si128());
        const std::int64_t sum =
            std::int64_t(_mm_cvtsi128_si32(sums)) + std::int64_t(_mm_extract_epi16(sums, 4));
        lanes_ = _mm_setzero_si128();
        chunks_ = 0;
        return sum - 16 * 128;
    }

private:
    __m128i lanes_ = _mm_setzero_si128();
    int chunks_ = 0;
};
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
    // Whether the last byte before the chunk that is not white space is an "e" or "E".
    std::uint64_t after_e = e_before_ ? 1 : 0;
    constexpr std::uint64_t chunk_bits = (std::uint64_t(1) << CHUNK) - 1;
    BraceCounts counts;
    for (; i + CHUNK <= n; i += CHUNK) {
        const ChunkMasks m(t.data() + i);
        // The bytes whose last byte before them that is not white space is an "e": those just
        // after one, and the white space runs that start there with the byte that ends each.
        // Adding such a byte's bit to a run's bits carries through the run to its end.
        const std::uint64_t x = ((m.e << 1) | after_e) & chunk_bits;
        const std::uint64_t sum = m.space + x;
        const std::uint64_t after = sum ^ m.space;
        after_e = ((sum >> CHUNK) | (m.e >> (CHUNK - 1))) & 1;
        if (open_.empty() && (m.opens & after) == 0) {
            counts.add(m);
            if (counts.full())
                depth_ += counts.take();
            continue;
        }
        depth_ += counts.take();
        for (std::uint64_t mask = m.opens | m.closes(); mask != 0; mask &= mask - 1)
            visit(i + std::size_t(std::countr_zero(mask)));
    }
    depth_ += counts.take();
    for (; i < n; ++i) {
        if (t[i] == '{' || t[i] == '}')
            visit(i);
    }
#else
    for (i = next_brace(t, i); i != npos; i = next_brace(t, i + 1))
        visit(i);
#endif
    write_before_ = ends_with_write(t, n, fresh, write_before_);
    std::size_t k = n;
    while (k > fresh && is_space(at(t, k - 1)))
        --k;
    if (k > fresh)
        e_before_ = to_lower(at(t, k - 1)) == 'e';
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
