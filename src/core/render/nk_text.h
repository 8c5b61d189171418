#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The tokens of a Nuke script's text, for the scanner's readers. The scanner works on the UTF-8
// bytes directly. Every character that its patterns name is ASCII and every byte of a multi-byte
// character is >= 0x80, so the byte classes below give the same results as the ASCII character
// classes of a regular-expression engine (\s, \d, \w, \b and letter case folded over A-Z only).
namespace morvane::nk {

using Text = std::string_view;
inline constexpr std::size_t npos = Text::npos;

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

inline unsigned char at(Text t, std::size_t i) {
    return static_cast<unsigned char>(t[i]);
}

// `\b` in front of a word that starts at `pos`.
inline bool word_starts_at(Text t, std::size_t pos) {
    return pos == 0 || !is_word(at(t, pos - 1));
}

// Whether `word` (given in lower case) is at `pos`, letter case ignored.
inline bool equals_ci_at(Text t, std::size_t pos, Text word) {
    if (pos + word.size() > t.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (to_lower(at(t, pos + i)) != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

// Next position >= `from` where `word` (lower case) starts, letter case ignored.
inline std::size_t find_ci(Text t, Text word, std::size_t from) {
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
inline std::size_t skip_space(Text t, std::size_t pos, std::size_t end) {
    while (pos < end && is_space(at(t, pos)))
        ++pos;
    return pos;
}

// End of `-?\d+` at `pos`, or npos when there is no number there.
inline std::size_t number_end(Text t, std::size_t pos) {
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

inline QString to_qstring(Text t, Span s) {
    return QString::fromUtf8(t.data() + s.begin, static_cast<qsizetype>(s.end - s.begin));
}

// The bytes of `v` as scanner text.
inline Text as_text(QByteArrayView v) {
    return Text(v.data(), static_cast<std::size_t>(v.size()));
}

// Offset of the next "{" or "}" at or after `from`, eight bytes at a time.
inline std::size_t next_brace(Text t, std::size_t from) {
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

} // namespace morvane::nk
