#include "core/render/error_lines.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace morvane {

namespace {

using Text = std::string_view;

// Four lower-case bytes that every pattern holds in its `first` or `then` text. A line holding
// none of them cannot match, and most lines hold none.
constexpr Text ANCHORS[] = {"erro", "faul", "fail", "open", "lice"};

constexpr bool holds(Text text, Text part) {
    return text.find(part) != Text::npos;
}

constexpr bool every_pattern_has_an_anchor() {
    for (const ErrorPattern& p : ERROR_PATTERNS) {
        bool found = false;
        for (Text a : ANCHORS)
            found = found || holds(p.first, a) || holds(p.then, a);
        if (!found)
            return false;
    }
    return true;
}
static_assert(every_pattern_has_an_anchor(), "the pre-check would skip lines of a pattern");

constexpr unsigned char lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool equals_ci_at(Text t, std::size_t pos, Text word) {
    if (pos + word.size() > t.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(static_cast<unsigned char>(t[pos + i])) != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

// Position just after the first case-insensitive match of `word` at or after `from`, or npos.
std::size_t find_ci_end(Text t, Text word, std::size_t from) {
    for (std::size_t i = from; i + word.size() <= t.size(); ++i) {
        if (equals_ci_at(t, i, word))
            return i + word.size();
    }
    return Text::npos;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Where the message of a line starts: after leading blanks and a time stamp such as
// "[ 1:38.22] " or "[13:41:05 UTC] ": in brackets, at most 32 characters of digits, colons,
// dots, blanks and letters that begin (after blanks) with a digit and hold a colon.
std::size_t message_start(Text t) {
    std::size_t i = 0;
    while (i < t.size() && is_blank(t[i]))
        ++i;
    if (i >= t.size() || t[i] != '[')
        return i;
    std::size_t j = i + 1;
    while (j < t.size() && t[j] == ' ')
        ++j;
    if (j >= t.size() || t[j] < '0' || t[j] > '9')
        return i;
    bool colon = false;
    for (; j < t.size() && j <= i + 33 && t[j] != ']'; ++j) {
        const unsigned char c = lower(static_cast<unsigned char>(t[j]));
        colon = colon || c == ':';
        const bool stamp_char =
            (c >= '0' && c <= '9') || c == ':' || c == '.' || c == ' ' || (c >= 'a' && c <= 'z');
        if (!stamp_char)
            return i;
    }
    if (j >= t.size() || t[j] != ']' || !colon)
        return i;
    ++j;
    while (j < t.size() && is_blank(t[j]))
        ++j;
    return j;
}

bool matches(Text t, const ErrorPattern& p, std::size_t start) {
    std::size_t after;
    if (p.place == ErrorPlace::LineStart) {
        if (!equals_ci_at(t, start, p.first))
            return false;
        after = start + p.first.size();
    } else {
        after = find_ci_end(t, p.first, 0);
        if (after == Text::npos)
            return false;
    }
    return p.then.empty() || find_ci_end(t, p.then, after) != Text::npos;
}

} // namespace

namespace {

// Whether one of the anchors starts at `p` (four readable bytes).
bool anchor_at(const unsigned char* p) {
    static const auto anchors = [] {
        std::array<std::uint32_t, std::size(ANCHORS)> words{};
        for (std::size_t i = 0; i < std::size(ANCHORS); ++i)
            std::memcpy(&words[i], ANCHORS[i].data(), 4);
        return words;
    }();
    // Setting bit 5 of every byte folds A-Z onto a-z; of the bytes it changes, only capitals
    // land on a lower-case letter, so the comparison ignores letter case and nothing else.
    constexpr std::uint32_t fold = 0x20202020U;
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    w |= fold;
    for (std::uint32_t a : anchors) {
        if (w == a)
            return true;
    }
    return false;
}

// The anchors' second and third bytes; a position whose pair is none of these starts no anchor.
constexpr Text MIDDLE_PAIRS[] = {"rr", "au", "ai", "pe", "ic"};

constexpr bool middle_pairs_cover_the_anchors() {
    for (Text a : ANCHORS) {
        bool found = false;
        for (Text m : MIDDLE_PAIRS)
            found = found || a.substr(1, 2) == m;
        if (!found)
            return false;
    }
    return true;
}
static_assert(middle_pairs_cover_the_anchors(), "the pair scan would skip an anchor");

} // namespace

bool may_be_error_line(QByteArrayView line) {
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const qsizetype n = line.size();
    qsizetype i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen positions at a time: only where a middle pair of an anchor stands is the anchor
    // itself compared, and ordinary output holds almost no such pairs.
    const __m128i fold = _mm_set1_epi8(0x20);
    const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    for (; i + 19 <= n; i += 16) {
        const __m128i b =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1)), fold);
        const __m128i c =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 2)), fold);
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(eq(b, 'r'), eq(c, 'r')),
                         _mm_and_si128(eq(b, 'a'), _mm_or_si128(eq(c, 'u'), eq(c, 'i')))),
            _mm_or_si128(_mm_and_si128(eq(b, 'p'), eq(c, 'e')),
                         _mm_and_si128(eq(b, 'i'), eq(c, 'c'))));
        for (unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
            if (anchor_at(p + i + std::countr_zero(mask)))
                return true;
        }
    }
#endif
    // Bytes that can start an anchor, either letter case: most positions fail this one table
    // look-up and never reach the four-byte comparison.
    static const auto starts = [] {
        std::array<bool, 256> t{};
        for (Text a : ANCHORS) {
            const auto c = static_cast<unsigned char>(a[0]);
            t[c] = true;
            t[c - ('a' - 'A')] = true;
        }
        return t;
    }();
    for (; i + 4 <= n; ++i) {
        if (starts[p[i]] && anchor_at(p + i))
            return true;
    }
    return false;
}

ErrorLineKind classify_error_line(QByteArrayView line) {
    if (!may_be_error_line(line))
        return ErrorLineKind::None;
    const Text t(line.data(), static_cast<std::size_t>(line.size()));
    const std::size_t start = message_start(t);
    for (const ErrorPattern& p : ERROR_PATTERNS) {
        if (matches(t, p, start))
            return p.kind;
    }
    return ErrorLineKind::None;
}

void note_error_line(QByteArrayView raw, QString* first_error, bool* licence_failure) {
    if (!may_be_error_line(raw))
        return;
    const ErrorLineKind kind = classify_error_line(raw);
    if (kind != ErrorLineKind::None && first_error->isEmpty())
        *first_error = QString::fromLocal8Bit(raw).trimmed();
    if (kind == ErrorLineKind::LicenceFailure)
        *licence_failure = true;
}

} // namespace morvane
