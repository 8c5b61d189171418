#include "core/render/nk_knobs.h"

#include "core/render/nk_blocks.h"

#include <algorithm>
#include <tuple>

namespace morvane {

namespace nk {

namespace {

// A match tried in a window of a text that may go on after it: `later` when the window ends
// before the match is decided.
struct Probe {
    Span span;
    bool later = false;
};

// Whether `-?\d*` at `pos` runs to the end of `t`, so that more text could lengthen it.
bool number_cut(Text t, std::size_t pos) {
    if (pos < t.size() && t[pos] == '-')
        ++pos;
    while (pos < t.size() && is_digit(at(t, pos)))
        ++pos;
    return pos == t.size();
}

// `\b<keyword>\s+(-?\d+)` at `pos`: the number, or nothing; `more`: text follows `t`.
Probe keyword_number_at(Text t, std::size_t pos, Text keyword, bool more) {
    const std::size_t n = t.size();
    if (more && pos + keyword.size() >= n) {
        // The window ends inside the keyword or right after it.
        const Text seen = keyword.substr(0, n - pos);
        return equals_ci_at(t, pos, seen) && word_starts_at(t, pos) ? Probe{{}, true} : Probe{};
    }
    if (!equals_ci_at(t, pos, keyword) || !word_starts_at(t, pos))
        return {};
    const std::size_t after = pos + keyword.size();
    const std::size_t num = skip_space(t, after, n);
    if (num == after && num < n)
        return {};
    if (more && (num == n || number_cut(t, num)))
        return {{}, true};
    if (num == after)
        return {};
    const std::size_t end = number_end(t, num);
    return end == npos ? Probe{} : Probe{{num, end}};
}

// `\bframe_range\s+(-?\d+)(?:\s+|[-])(-?\d+)` at `pos`: both numbers, or nothing. Neither
// number can give back digits to the separator, so the first try is the only one.
std::pair<Probe, Probe> frame_range_at(Text t, std::size_t pos, bool more) {
    const Probe first = keyword_number_at(t, pos, "frame_range", more);
    if (first.later || (more && first.span.found() && first.span.end >= t.size()))
        return {Probe{{}, true}, {}};
    if (!first.span.found() || first.span.end >= t.size())
        return {};
    std::size_t second = first.span.end;
    if (is_space(at(t, second)))
        second = skip_space(t, second, t.size());
    else if (t[second] == '-')
        ++second;
    else
        return {};
    if (more && number_cut(t, second))
        return {Probe{{}, true}, {}};
    const std::size_t end = number_end(t, second);
    if (end == npos)
        return {};
    return {first, Probe{{second, end}}};
}

} // namespace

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

namespace {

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

} // namespace

// Every keyword has its underscore at a fixed offset, so only underscores are visited.
void search_frame_knobs(Text t, std::size_t from, bool more, FrameSearch& s) {
    s.resume = npos;
    for (std::size_t u = t.find('_', from); u != npos; u = t.find('_', u + 1)) {
        Probe first, last;
        std::pair<Probe, Probe> range;
        if (!s.first.found() && u >= 5)
            first = keyword_number_at(t, u - 5, "first_frame", more);
        if (!s.last.found() && u >= 4)
            last = keyword_number_at(t, u - 4, "last_frame", more);
        // The range only fills in what the other two leave open.
        const bool need_range =
            !(s.first.found() || first.span.found()) || !(s.last.found() || last.span.found());
        if (need_range && !s.range_first.found() && u >= 5)
            range = frame_range_at(t, u - 5, more);
        if (first.later || last.later || range.first.later) {
            s.resume = u; // decided with the text that follows
            return;
        }
        if (first.span.found())
            s.first = first.span;
        if (last.span.found())
            s.last = last.span;
        if (range.first.span.found())
            std::tie(s.range_first, s.range_last) = std::pair{range.first.span, range.second.span};
        if (s.first.found() && s.last.found())
            return;
    }
    if (more)
        s.resume = t.size();
}

FrameKnobs find_frame_knobs(Text t) {
    FrameSearch s;
    search_frame_knobs(t, 0, false, s);
    return {s.first.found() ? s.first : s.range_first, s.last.found() ? s.last : s.range_last};
}

} // namespace nk

using namespace nk;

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
    return v && disable_value_set(*v);
}

bool disable_value_set(const QString& raw) {
    QString value = raw.trimmed();
    if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')))
        value = value.mid(1, value.size() - 2);
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           value == QLatin1String("1");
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

} // namespace morvane
