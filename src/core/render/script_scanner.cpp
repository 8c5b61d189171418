#include "core/render/script_scanner.h"

#include "core/platform/paths.h"
#include "core/platform/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <bit>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <tuple>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define MORVANE_SCAN_SSE2
#endif

namespace morvane {

namespace {

// The scanner works on the UTF-8 bytes directly. Every character that the patterns name is
// ASCII and every byte of a multi-byte character is >= 0x80, so byte classes below give the
// same results as the ASCII character classes of a regular-expression engine (\s, \d, \w, \b
// and letter case folded over A-Z only).
using Text = std::string_view;
constexpr std::size_t npos = Text::npos;

constexpr bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_word(unsigned char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr unsigned char to_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

unsigned char at(Text t, std::size_t i) {
    return static_cast<unsigned char>(t[i]);
}

// `\b` in front of a word that starts at `pos`.
bool word_starts_at(Text t, std::size_t pos) {
    return pos == 0 || !is_word(at(t, pos - 1));
}

// Whether `word` (given in lower case) is at `pos`, letter case ignored.
bool equals_ci_at(Text t, std::size_t pos, Text word) {
    if (pos + word.size() > t.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (to_lower(at(t, pos + i)) != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

// Next position >= `from` where `word` (lower case) starts, letter case ignored.
std::size_t find_ci(Text t, Text word, std::size_t from) {
    const unsigned char lo = static_cast<unsigned char>(word[0]);
    const unsigned char up = static_cast<unsigned char>(lo - ('a' - 'A'));
    for (std::size_t i = from; i + word.size() <= t.size(); ++i) {
        const unsigned char c = at(t, i);
        if ((c == lo || c == up) && equals_ci_at(t, i + 1, word.substr(1)))
            return i;
    }
    return npos;
}

// First position in [pos, end) that is not white space.
std::size_t skip_space(Text t, std::size_t pos, std::size_t end) {
    while (pos < end && is_space(at(t, pos)))
        ++pos;
    return pos;
}

// End of `-?\d+` at `pos`, or npos when there is no number there.
std::size_t number_end(Text t, std::size_t pos) {
    std::size_t i = pos;
    if (i < t.size() && t[i] == '-')
        ++i;
    const std::size_t digits = i;
    while (i < t.size() && is_digit(at(t, i)))
        ++i;
    return i > digits ? i : npos;
}

struct Span {
    std::size_t begin = npos;
    std::size_t end = npos;
    bool found() const { return begin != npos; }
};

QString to_qstring(Text t, Span s) {
    return QString::fromUtf8(t.data() + s.begin, static_cast<qsizetype>(s.end - s.begin));
}

// `\b<keyword>\s+(-?\d+)` at `pos`: the number, or nothing.
Span keyword_number_at(Text t, std::size_t pos, Text keyword) {
    if (!equals_ci_at(t, pos, keyword) || !word_starts_at(t, pos))
        return {};
    const std::size_t after = pos + keyword.size();
    const std::size_t num = skip_space(t, after, t.size());
    if (num == after)
        return {};
    const std::size_t end = number_end(t, num);
    return end == npos ? Span{} : Span{num, end};
}

// `\bframe_range\s+(-?\d+)(?:\s+|[-])(-?\d+)` at `pos`: both numbers, or nothing. Neither
// number can give back digits to the separator, so the first try is the only one.
std::pair<Span, Span> frame_range_at(Text t, std::size_t pos) {
    const Span first = keyword_number_at(t, pos, "frame_range");
    if (!first.found() || first.end >= t.size())
        return {};
    std::size_t second = first.end;
    if (is_space(at(t, second)))
        second = skip_space(t, second, t.size());
    else if (t[second] == '-')
        ++second;
    else
        return {};
    const std::size_t end = number_end(t, second);
    if (end == npos)
        return {};
    return {first, Span{second, end}};
}

// The first match anywhere of each frame pattern. Every keyword has its underscore at a fixed
// offset, so only underscores are visited.
NkInfo scan_frames(Text t) {
    Span first, last, range_first, range_last;
    for (std::size_t u = t.find('_'); u != npos; u = t.find('_', u + 1)) {
        if (!first.found() && u >= 5)
            first = keyword_number_at(t, u - 5, "first_frame");
        if (!last.found() && u >= 4)
            last = keyword_number_at(t, u - 4, "last_frame");
        if (first.found() && last.found())
            break; // the range only fills in what these two leave open
        if (!range_first.found() && u >= 5)
            std::tie(range_first, range_last) = frame_range_at(t, u - 5);
    }
    NkInfo info;
    if (first.found())
        info.first_frame = to_qstring(t, first);
    else if (range_first.found())
        info.first_frame = to_qstring(t, range_first);
    if (last.found())
        info.last_frame = to_qstring(t, last);
    else if (range_last.found())
        info.last_frame = to_qstring(t, range_last);
    return info;
}

// The body of one Write block: from just after its opening brace up to and including the
// brace that closes it, or to the end of the text.
struct Block {
    std::size_t begin;
    std::size_t end;
};

// Whether the "{" at `brace` ends a match of `\bWrite\s*\{` (letter case ignored).
inline bool opens_write(Text t, std::size_t brace) {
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

// Offset of the next "{" or "}" at or after `from`, eight bytes at a time.
std::size_t next_brace(Text t, std::size_t from) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::size_t i = from;
    const std::size_t n = t.size();
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, t.data() + i, 8);
        const std::uint64_t a = w ^ (ones * '{');
        const std::uint64_t b = w ^ (ones * '}');
        if (((a - ones) & ~a & highs) | ((b - ones) & ~b & highs))
            break;
        i += 8;
    }
    for (; i < n; ++i) {
        if (t[i] == '{' || t[i] == '}')
            return i;
    }
    return npos;
}

#if defined(MORVANE_SCAN_SSE2)
// Number of bits set, without the instruction that the baseline x86-64 target lacks.
int count_bits(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((x * 0x0101010101010101ULL) >> 56);
}
#endif

// Every Write block in order of its opening, nested ones included. One pass: each open block
// waits on a stack with the brace depth its own brace reached, and the "}" that brings the
// depth below that closes it. Depths on the stack only grow, so a "}" closes at most one block.
//
// With SSE2 the text is taken 32 bytes at a time. While no block is open, a chunk none of
// whose "{" can open one (one must follow an "e" or white space, and a white space run must
// itself follow an "e" or more white space) only moves the depth by its brace counts. Other
// chunks, and every chunk inside an open block, go brace by brace. This matters in the
// brace-dense curve data that makes up most of a large script.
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

// A match of `\bname\s+(\S+)` in the whole text: where it starts and its value.
struct NameMatch {
    std::size_t at = npos;
    Span value;
};

// First match of the name pattern at or after `from`.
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

// Calls `visit(block, name)` for each block that has a name, in order; stops when it returns
// true. A block's name is the first name match inside its body, so the search for it only
// moves forward: blocks that start before a match found earlier share it, and the text is
// walked once however many blocks overlap.
template <typename Visit>
void for_each_named_block(Text t, const std::vector<Block>& blocks, bool ignore_case,
                          Visit&& visit) {
    NameMatch match;
    bool searched = false;
    for (const Block& b : blocks) {
        if (!searched || match.at < b.begin) {
            match = next_name(t, b.begin, ignore_case);
            searched = true;
        }
        if (match.at == npos)
            return; // no name anywhere further on
        if (match.value.begin >= b.end)
            continue; // the body ends before the name's value
        const Span name{match.value.begin, std::min(match.value.end, b.end)};
        if (visit(b, name))
            return;
    }
}

// First match of `\b<knob>\s+("[^"]+"|'[^']+'|[^\s}]+)` (letter case ignored) inside a body.
Span find_knob_value(Text t, const Block& b, Text knob) {
    for (std::size_t m = b.begin;; ++m) {
        m = find_ci(t.substr(0, b.end), knob, m);
        if (m == npos)
            return {};
        if (!word_starts_at(t, m))
            continue;
        const std::size_t v = skip_space(t, m + knob.size(), b.end);
        if (v == m + knob.size() || v == b.end || t[v] == '}')
            continue;
        const char quote = t[v];
        if (quote == '"' || quote == '\'') {
            const std::size_t close = t.substr(0, b.end).find(quote, v + 1);
            if (close != npos && close > v + 1)
                return {v, close + 1};
        }
        std::size_t end = v;
        while (end < b.end && !is_space(at(t, end)) && t[end] != '}')
            ++end;
        return {v, end};
    }
}

// The body of the first `\bRoot\s*\{` block (letter case significant), up to and including its
// closing brace or to the end of the text; nothing when the script has no Root block.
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

// End of the braced group that opens at `open`, just after its closing brace, within `end`.
std::size_t group_end(Text t, std::size_t open, std::size_t end) {
    std::int64_t depth = 0;
    for (std::size_t i = open; i < end; ++i) {
        if (t[i] == '{')
            ++depth;
        else if (t[i] == '}' && --depth == 0)
            return i + 1;
    }
    return end;
}

// The first word of `s` without surrounding quotes; empty when it has none.
QString first_word(Text s) {
    std::size_t b = skip_space(s, 0, s.size());
    std::size_t e = b;
    while (e < s.size() && !is_space(at(s, e)))
        ++e;
    Text w = s.substr(b, e - b);
    while (!w.empty() && (w.front() == '"' || w.front() == '{'))
        w.remove_prefix(1);
    while (!w.empty() && (w.back() == '"' || w.back() == '}'))
        w.remove_suffix(1);
    return QString::fromUtf8(w.data(), qsizetype(w.size()));
}

// View names of a `views` knob value: "{{left ""} {right ""}}", "{left right}", or the older
// quoted form "left #ff0000\nright #00ff00" (one view a line, the escape written as two
// characters or as a real line break).
QStringList parse_views_value(Text t, std::size_t v, std::size_t end) {
    QStringList views;
    auto add = [&views](const QString& name) {
        if (!name.isEmpty() && !views.contains(name))
            views.append(name);
    };
    if (t[v] == '{') {
        const std::size_t close = group_end(t, v, end);
        const std::size_t inner_end = close > v + 1 && t[close - 1] == '}' ? close - 1 : close;
        std::size_t i = v + 1;
        while (i < inner_end) {
            i = skip_space(t, i, inner_end);
            if (i >= inner_end)
                break;
            std::size_t e = i;
            if (t[i] == '{') {
                e = group_end(t, i, inner_end);
                add(first_word(t.substr(i + 1, e - i - 1)));
            } else {
                while (e < inner_end && !is_space(at(t, e)))
                    ++e;
                add(first_word(t.substr(i, e - i)));
            }
            i = e;
        }
    } else if (t[v] == '"') {
        std::size_t close = v + 1;
        while (close < end && t[close] != '"')
            close += t[close] == '\\' && t.substr(close, 2) != "\\n" ? 2 : 1;
        Text body = t.substr(v + 1, std::min(close, end) - v - 1);
        std::size_t line = 0;
        while (line <= body.size()) {
            std::size_t next = body.find("\\n", line);
            const std::size_t lf = body.find('\n', line);
            std::size_t skip = 2;
            if (lf != npos && (next == npos || lf < next)) {
                next = lf;
                skip = 1;
            }
            const std::size_t stop = next == npos ? body.size() : next;
            add(first_word(body.substr(line, stop - line)));
            if (next == npos)
                break;
            line = next + skip;
        }
    } else {
        std::size_t e = v;
        while (e < end && !is_space(at(t, e)) && t[e] != '}')
            ++e;
        add(first_word(t.substr(v, e - v)));
    }
    return views;
}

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
        // Plain ASCII, the bulk of a script, 32 and then 8 bytes at a time.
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

Text as_text(QByteArrayView v) {
    return Text(v.data(), static_cast<std::size_t>(v.size()));
}

// Folder part of a script path, with its trailing separator; empty when it has none.
QString folder_of(const QString& path, Platform platform) {
    qsizetype cut = path.lastIndexOf(u'/');
    if (platform == Platform::Windows)
        cut = std::max(cut, path.lastIndexOf(u'\\'));
    return cut < 0 ? QString() : path.left(cut + 1);
}

bool has_drive(const QString& p) {
    return p.size() >= 2 && p[1] == u':' && p[0].unicode() < 128 && p[0].isLetter();
}

bool is_win_separator(QChar c) {
    return c == u'/' || c == u'\\';
}

// The drive of a Windows folder: "C:" or the "\\server\share" of a UNC path; empty if none.
QString windows_drive(const QString& folder) {
    if (has_drive(folder))
        return folder.left(2);
    if (folder.size() >= 2 && is_win_separator(folder[0]) && is_win_separator(folder[1])) {
        int seps = 0;
        for (qsizetype i = 2; i < folder.size(); ++i) {
            if (is_win_separator(folder[i]) && ++seps == 2)
                return folder.left(i);
        }
        return folder;
    }
    return QString();
}

// Joins a relative output value to the script's folder the way the platform's paths combine:
// on Windows a rooted value keeps the folder's drive and a value on another drive stands alone.
QString join_to_folder(const QString& folder, const QString& value, Platform platform) {
    if (platform == Platform::Windows) {
        if (!value.isEmpty() && is_win_separator(value[0]))
            return windows_drive(folder) + value;
        if (has_drive(value)) {
            const QString drive = windows_drive(folder);
            if (drive.compare(value.left(2), Qt::CaseInsensitive) != 0)
                return value;
            return folder + value.mid(2);
        }
    }
    return folder + value;
}

bool is_var_char(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'_';
}

// Drops the bytes that start no well-formed UTF-8 sequence, moving the rest down; returns
// the new length.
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

// A whole script in memory as UTF-8 with invalid bytes dropped. The file is read, never
// mapped: a mapped file that another program cuts short while it is scanned would end this
// process with a bus error on POSIX systems.
class ScriptBytes {
public:
    ScriptBytes() = default;
    ScriptBytes(const ScriptBytes&) = delete;
    ScriptBytes& operator=(const ScriptBytes&) = delete;

    // Reads the whole file; false when it cannot be opened or read.
    bool read(const QString& path) {
        if (path.isEmpty())
            return false;
        // A FIFO named like a script would block the read for ever.
        if (!open_regular_file(file_, path, QIODevice::ReadOnly | QIODevice::Unbuffered).isEmpty())
            return false;
        return read_whole();
    }

    Text text() const { return Text(data_, size_); }

private:
    // Reads the file into memory that is not cleared first; false on a read error.
    bool read_whole() {
        const qint64 expected = file_.size();
        if (expected > 0 && expected < std::numeric_limits<qsizetype>::max() - 1) {
            // One spare byte tells a file that grew since its size was taken.
            array_ = QByteArray(qsizetype(expected) + 1, Qt::Uninitialized);
            qint64 got = 0;
            while (got < array_.size()) {
                const qint64 n = file_.read(array_.data() + got, array_.size() - got);
                if (n < 0)
                    return false;
                if (n == 0)
                    break;
                got += n;
            }
            if (got <= expected) {
                array_.truncate(qsizetype(got));
            } else {
                // Grown: take the rest as it comes.
                array_.truncate(qsizetype(got));
                const QByteArray more = file_.readAll();
                if (file_.error() != QFileDevice::NoError)
                    return false;
                array_ += more;
            }
        } else {
            array_ = file_.readAll();
            if (file_.error() != QFileDevice::NoError)
                return false;
        }
        size_ = drop_invalid_utf8_in_place(array_.data(), static_cast<std::size_t>(array_.size()));
        data_ = array_.constData();
        return true;
    }

    QFile file_; // open while a mapping of it is in use
    QByteArray array_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace

QByteArray drop_invalid_utf8(QByteArray data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const std::size_t n = static_cast<std::size_t>(data.size());
    if (first_invalid_utf8(p, n, 0) == n)
        return data; // no copy for the usual, valid text
    data.truncate(static_cast<qsizetype>(drop_invalid_utf8_in_place(data.data(), n)));
    return data;
}

NkInfo parse_nk_text(QByteArrayView text) {
    const Text t = as_text(text);
    NkInfo info = scan_frames(t);
    QSet<QString> seen;
    for_each_named_block(t, find_write_blocks(t), false, [&](const Block&, Span name) {
        const QString node = to_qstring(t, name);
        if (!seen.contains(node)) {
            seen.insert(node);
            info.write_nodes.append(node);
        }
        return false;
    });
    return info;
}

NkInfo parse_nk(const QString& path) {
    ScriptBytes bytes;
    if (!bytes.read(path))
        return NkInfo{};
    const Text t = bytes.text();
    return parse_nk_text(QByteArrayView(t.data(), qsizetype(t.size())));
}

std::optional<QString> find_write_knob_value(QByteArrayView text, const QString& node_name,
                                             std::string_view knob) {
    if (node_name.isEmpty())
        return std::nullopt;
    const Text t = as_text(text);
    const QByteArray wanted = node_name.toUtf8();
    const Text want(wanted.constData(), static_cast<std::size_t>(wanted.size()));
    std::optional<QString> value;
    for_each_named_block(t, find_write_blocks(t), true, [&](const Block& b, Span name) {
        if (t.substr(name.begin, name.end - name.begin) != want)
            return false;
        const Span found = find_knob_value(t, b, knob);
        if (found.found())
            value = to_qstring(t, found);
        return true; // only the first block of that name counts
    });
    return value;
}

std::optional<QString> find_write_file_value(QByteArrayView text, const QString& node_name) {
    return find_write_knob_value(text, node_name, "file");
}

bool is_write_disabled(QByteArrayView text, const QString& node_name) {
    const std::optional<QString> v = find_write_knob_value(text, node_name, "disable");
    if (!v)
        return false;
    QString value = v->trimmed();
    if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')))
        value = value.mid(1, value.size() - 2);
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           value == QLatin1String("1");
}

QString expand_env_vars(const QString& text, Platform platform, const QProcessEnvironment& env) {
    // One pass from left to right: a value that itself holds a reference is not expanded again.
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto put = [&](const QString& name, qsizetype from, qsizetype to) {
        if (!name.isEmpty() && env.contains(name))
            out += env.value(name);
        else
            out += QStringView(text).mid(from, to - from);
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'$' && i + 1 < n && text[i + 1] == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 2);
            if (close >= 0) {
                put(text.mid(i + 2, close - i - 2), i, close + 1);
                i = close + 1;
                continue;
            }
        } else if (c == u'$') {
            qsizetype end = i + 1;
            while (end < n && is_var_char(text[end]))
                ++end;
            // TCL's "$env(NAME)", as Nuke evaluates it in a file knob.
            const qsizetype close = end < n && text[end] == u'(' ? text.indexOf(u')', end) : -1;
            if (close > end + 1 && QStringView(text).mid(i + 1, end - i - 1) == u"env") {
                put(text.mid(end + 1, close - end - 1), i, close + 1);
                i = close + 1;
                continue;
            }
            if (end > i + 1) {
                put(text.mid(i + 1, end - i - 1), i, end);
                i = end;
                continue;
            }
        } else if (c == u'%' && platform == Platform::Windows) {
            const qsizetype close = text.indexOf(u'%', i + 1);
            if (close >= 0) {
                put(text.mid(i + 1, close - i - 1), i, close + 1);
                i = close + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

bool is_absolute_path(const QString& path, Platform platform) {
    if (platform == Platform::Windows) {
        if (has_drive(path))
            return path.size() > 2 && is_win_separator(path[2]);
        return path.size() >= 2 && is_win_separator(path[0]) && is_win_separator(path[1]);
    }
    return path.startsWith(u'/');
}

QString resolve_write_file_path(const QString& value, const QString& nk_path, Platform platform,
                                const QProcessEnvironment& env, const QString& cwd) {
    QString v = value.trimmed();
    if (v.size() >= 2 &&
        ((v.startsWith(u'"') && v.endsWith(u'"')) || (v.startsWith(u'\'') && v.endsWith(u'\''))))
        v = v.mid(1, v.size() - 2);
    v = expand_env_vars(v, platform, env);
    // An empty knob names no file; joining it would hand back the script's own folder.
    if (v.trimmed().isEmpty())
        return QString();
    if (!is_absolute_path(v, platform))
        v = join_to_folder(folder_of(nk_path, platform), v, platform);
    return normalize_path(v, platform, cwd);
}

QStringList find_root_views(QByteArrayView text) {
    const Text t = as_text(text);
    const std::optional<Block> root = find_root_block(t);
    if (!root)
        return {};
    for (std::size_t m = root->begin;; ++m) {
        m = t.substr(0, root->end).find("views", m);
        if (m == npos)
            return {};
        if (!word_starts_at(t, m) || (m + 5 < root->end && is_word(at(t, m + 5))))
            continue;
        const std::size_t v = skip_space(t, m + 5, root->end);
        if (v == m + 5 || v >= root->end || t[v] == '}')
            continue;
        return parse_views_value(t, v, root->end);
    }
}

WriteOutput get_write_output(const QString& nk_path, const QString& node_name) {
    if (nk_path.isEmpty() || node_name.isEmpty() || !QFileInfo(nk_path).isFile())
        return {};
    ScriptBytes bytes;
    if (!bytes.read(nk_path))
        return {};
    const Text t = bytes.text();
    const QByteArrayView view(t.data(), qsizetype(t.size()));
    const std::optional<QString> value = find_write_file_value(view, node_name);
    if (!value)
        return {};
    WriteOutput out;
    out.disabled = is_write_disabled(view, node_name);
    out.path =
        resolve_write_file_path(*value, nk_path, current_platform(),
                                QProcessEnvironment::systemEnvironment(), QDir::currentPath());
    if (!out.path.isEmpty())
        out.views = find_root_views(view);
    return out;
}

QString get_write_file_path(const QString& nk_path, const QString& node_name) {
    if (nk_path.isEmpty() || node_name.isEmpty() || !QFileInfo(nk_path).isFile())
        return QString();
    ScriptBytes bytes;
    if (!bytes.read(nk_path))
        return QString();
    const Text t = bytes.text();
    const std::optional<QString> value =
        find_write_file_value(QByteArrayView(t.data(), qsizetype(t.size())), node_name);
    if (!value)
        return QString();
    return resolve_write_file_path(*value, nk_path, current_platform(),
                                   QProcessEnvironment::systemEnvironment(), QDir::currentPath());
}

} // namespace morvane
