#include "core/render/render_state.h"

#include "core/render/output_bytes.h"

#include <QMutexLocker>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace morvane {

namespace {

constexpr auto CI = QRegularExpression::CaseInsensitiveOption;

// The line patterns, compiled once per thread: compiling them for every render cost a
// millisecond each time, and a farm batch makes a state for each of hundreds of chunks at once.
struct LinePatterns {
    // Real Nuke closes each frame with "Frame N (i of n)"; older tools print
    // "Rendering frame N". Both are frame lines.
    QRegularExpression frame{
        QStringLiteral(R"(Rendering\s+frame\s+(\d+)|\bFrame\s+(-?\d+)\s+\(\d+\s+of\s+\d+\))"), CI};
    QRegularExpression write{QStringLiteral(R"(\bWriting\b)"), CI};
    QRegularExpression script{
        QStringLiteral(R"((reading|read)\s+.*\.nk\b|load\w*\s+.*\.nk\b|\.nk\b)"), CI};
    QRegularExpression plugin{
        QStringLiteral(R"((load\w*|init\w*).*(plugin|gizmo|ofx)|\bplugin\b|\bgizmo\b|\bofx\b)"),
        CI};
    QRegularExpression prepare{QStringLiteral(R"((prepare|start|begin).*(render)|\bexecut\w*\b)"),
                               CI};

    LinePatterns() {
        for (auto* re : {&frame, &write, &script, &plugin, &prepare})
            re->optimize();
    }
};

const LinePatterns& patterns() {
    thread_local const LinePatterns p;
    return p;
}
constexpr std::size_t npos = std::string_view::npos;

// Byte and code-unit classes as the patterns see them: ASCII only, like PCRE2 without
// Unicode properties, so that lines of bytes and of UTF-16 give the same answers.
template <typename Char> constexpr bool is_space(Char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
template <typename Char> constexpr bool is_digit(Char c) {
    return c >= '0' && c <= '9';
}
template <typename Char> constexpr bool is_letter(Char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
template <typename Char> constexpr bool is_word(Char c) {
    return is_letter(c) || is_digit(c) || c == '_';
}
template <typename Char> constexpr Char to_lower(Char c) {
    return (c >= 'A' && c <= 'Z') ? Char(c - 'A' + 'a') : c;
}

// Whether `v` holds `word` (ASCII, lower case) at `pos`, letter case ignored.
template <typename Char>
bool equals_ci_at(std::basic_string_view<Char> v, std::size_t pos, std::string_view word) {
    if (pos > v.size() || v.size() - pos < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (to_lower(v[pos + i]) != Char(word[i]))
            return false;
    }
    return true;
}

template <typename Char> std::basic_string_view<Char> trimmed(std::basic_string_view<Char> v) {
    while (!v.empty() && is_space(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && is_space(v.back()))
        v.remove_suffix(1);
    return v;
}

// The file a "Writing" line names, from the text after the word, and whether the line closes
// the file ("took <t> seconds"); progress dots (".1.3.6.8") are left out.
template <typename Char> struct WrittenFile {
    std::basic_string_view<Char> file;
    bool done = false;
    std::optional<double> took; // the seconds it says writing took, when it says
};

// The seconds at the start of `v` ("0.42", "12"): digits, then a dot and digits; nothing when it
// does not start with a digit or the number is out of any sane bound.
template <typename Char> std::optional<double> leading_seconds(std::basic_string_view<Char> v) {
    double value = 0.0;
    std::size_t i = 0;
    for (; i < v.size() && is_digit(v[i]); ++i) {
        value = value * 10 + (v[i] - '0');
        if (value > 1e9)
            return std::nullopt;
    }
    if (i == 0)
        return std::nullopt;
    if (i < v.size() && v[i] == '.') {
        double scale = 0.1;
        for (++i; i < v.size() && is_digit(v[i]) && scale > 1e-9; ++i, scale /= 10)
            value += (v[i] - '0') * scale;
    }
    return value;
}

template <typename Char> WrittenFile<Char> written_file(std::basic_string_view<Char> rest) {
    rest = trimmed(rest);
    bool done = false;
    std::optional<double> took;
    for (std::size_t i = rest.size(); i-- > 0;) {
        if (!is_space(rest[i]) || !equals_ci_at(rest, i + 1, "took"))
            continue;
        std::size_t t = i + 5;
        if (t < rest.size() && !is_space(rest[t]))
            continue;
        while (t < rest.size() && is_space(rest[t]))
            ++t;
        if (t < rest.size() && is_digit(rest[t])) {
            took = leading_seconds(rest.substr(t));
            rest = trimmed(rest.substr(0, i));
            done = true;
            break;
        }
    }
    // Progress dots: a last word made of dots and digits that starts with a dot.
    std::size_t word = rest.size();
    while (word > 0 && !is_space(rest[word - 1]))
        --word;
    if (word < rest.size() && rest[word] == '.' &&
        std::all_of(rest.begin() + word, rest.end(),
                    [](Char c) { return c == '.' || is_digit(c); }))
        rest = trimmed(rest.substr(0, word));
    return {rest, done, took};
}

// Movie containers hold every frame in one file, whose name may carry a version number.
template <typename Char> bool is_movie_extension(std::basic_string_view<Char> ext) {
    static constexpr std::string_view movies[] = {"mov", "mp4",  "m4v", "mxf",  "avi",
                                                  "mkv", "webm", "mpg", "mpeg", "wmv"};
    for (std::string_view m : movies) {
        if (ext.size() == m.size() && equals_ci_at(ext, 0, m))
            return true;
    }
    return false;
}

// The frame number a written file's name ends in: the last run of digits before the extension,
// negative when a "-" that follows no letter or digit leads it; nothing when the name has no
// such number inside `range`, or names a movie.
template <typename Char>
std::optional<int> file_frame_number(std::basic_string_view<Char> file, FrameRange range) {
    std::size_t cut = file.size();
    while (cut > 0 && file[cut - 1] != '/' && file[cut - 1] != '\\')
        --cut;
    std::basic_string_view<Char> stem = file.substr(cut);
    const std::size_t dot = stem.rfind(Char('.'));
    if (dot != npos) {
        const auto ext = stem.substr(dot + 1);
        // An extension has a letter; "comp.0003" ends in its frame number.
        if (std::any_of(ext.begin(), ext.end(), [](Char c) { return is_letter(c); })) {
            if (is_movie_extension(ext))
                return std::nullopt;
            stem = stem.substr(0, dot);
        }
    }
    std::size_t end = stem.size();
    while (end > 0 && !is_digit(stem[end - 1]))
        --end;
    if (end == 0)
        return std::nullopt;
    std::size_t begin = end;
    while (begin > 0 && is_digit(stem[begin - 1]))
        --begin;
    long long value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        value = value * 10 + (stem[i] - '0');
        if (value > INT_MAX)
            return std::nullopt; // outside any range
    }
    if (begin > 0 && stem[begin - 1] == '-' &&
        (begin == 1 || !(is_letter(stem[begin - 2]) || is_digit(stem[begin - 2]))))
        value = -value;
    if (value < range.first || value > range.last)
        return std::nullopt;
    return int(value);
}

// `-?\d+` as QString::toInt reads it: nothing when it does not fit an int.
std::optional<int> to_int(std::string_view digits) {
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    long long value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        if (value > 1LL + INT_MAX)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

std::size_t skip_space(std::string_view v, std::size_t i) {
    while (i < v.size() && is_space(v[i]))
        ++i;
    return i;
}

std::size_t skip_digits(std::string_view v, std::size_t i) {
    while (i < v.size() && is_digit(v[i]))
        ++i;
    return i;
}

// The frame number of the first match of the frame pattern in a lower-case ASCII line:
// `rendering\s+frame\s+(\d+)|\bframe\s+(-?\d+)\s+\(\d+\s+of\s+\d+\)`. Both branches go
// through the word "frame", and a match of the first starts before its "frame", so the
// first "frame" that either branch matches at gives the leftmost match.
std::optional<std::string_view> find_frame_number(std::string_view v) {
    for (std::size_t f = v.find("frame"); f != npos; f = v.find("frame", f + 1)) {
        const std::size_t after = f + 5;
        // "rendering\s+" just before.
        std::size_t r = f;
        while (r > 0 && is_space(v[r - 1]))
            --r;
        if (r < f && r >= 9 && v.compare(r - 9, 9, "rendering") == 0) {
            const std::size_t num = skip_space(v, after);
            const std::size_t end = skip_digits(v, num);
            if (num > after && end > num)
                return v.substr(num, end - num);
        }
        if (f > 0 && is_word(v[f - 1]))
            continue;
        std::size_t i = skip_space(v, after);
        if (i == after)
            continue;
        const std::size_t num = i;
        if (i < v.size() && v[i] == '-')
            ++i;
        std::size_t end = skip_digits(v, i);
        if (end == i)
            continue;
        const std::size_t num_end = end;
        i = skip_space(v, end);
        if (i == end || i >= v.size() || v[i] != '(')
            continue;
        end = skip_digits(v, i + 1);
        if (end == i + 1)
            continue;
        i = skip_space(v, end);
        if (i == end || v.compare(i, 2, "of") != 0)
            continue;
        end = skip_space(v, i + 2);
        if (end == i + 2)
            continue;
        i = skip_digits(v, end);
        if (i == end || i >= v.size() || v[i] != ')')
            continue;
        return v.substr(num, num_end - num);
    }
    return std::nullopt;
}

// Offset of the first `\bwriting\b` in a lower-case ASCII line.
std::size_t find_writing(std::string_view v) {
    for (std::size_t w = v.find("writing"); w != npos; w = v.find("writing", w + 1)) {
        if ((w == 0 || !is_word(v[w - 1])) && (w + 7 == v.size() || !is_word(v[w + 7])))
            return w;
    }
    return npos;
}

QString to_qstring(std::u16string_view v) {
    return QString(reinterpret_cast<const QChar*>(v.data()), qsizetype(v.size()));
}
QString to_qstring(std::string_view v) {
    return QString::fromLatin1(v.data(), qsizetype(v.size()));
}

} // namespace

RenderState::RenderState(FrameRange range, std::optional<int> expected_frames,
                         StageCallback stage_cb)
    : range_(range), expected_(expected_frames), stage_cb_(std::move(stage_cb)) {}

void RenderState::emit_stage(StageReport report, bool force) {
    {
        QMutexLocker hold(&stage_lock_);
        if (is_render_stage(report.stage) && is_render_stage(cur_.stage)) {
            if (!force) {
                if (cur_.stage >= report.stage)
                    return;
            } else if (cur_.stage > report.stage) {
                report.stage = cur_.stage;
            }
        }
        if (!store(report))
            return;
    }
    report_stage(report);
}

bool RenderState::store(const StageReport& report) {
    cur_ = report;
    // A repeat of the stage last reported says nothing new.
    if (reported_any_ && cur_ == last_reported_)
        return false;
    reported_any_ = true;
    last_reported_ = cur_;
    return true;
}

void RenderState::report_stage(const StageReport& report) {
    if (!stage_cb_)
        return;
    try {
        stage_cb_(report);
    } catch (...) {
        // A failing listener must not disturb the render.
    }
}

int RenderState::handle_line(const QString& line) {
    return classify(line, ALL);
}

int RenderState::handle_raw_line(QByteArrayView raw) {
    const char* d = raw.constData();
    const std::size_t n = std::size_t(raw.size());
    // Lower-case copy and ASCII check in one pass, eight bytes at a time; ASCII has no
    // case-folding surprises.
    lower_.resize(n);
    char* out = lower_.data();
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t high = 0;
    std::uint64_t letters = 0; // the high bit set where an ASCII letter stands
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, d + i, 8);
        high |= w;
        // Per byte: the high bit set for "A".."Z" (bytes >= 0x80 are caught by `high`).
        const std::uint64_t seven = w & ~highs;
        const std::uint64_t upper =
            ((seven + 0x3F3F3F3F3F3F3F3FULL) ^ (seven + 0x2525252525252525ULL)) & ~w & highs;
        w |= upper >> 2;
        // Lower case now: the high bit set for "a".."z", without carries between bytes.
        const std::uint64_t low = w & ~highs;
        letters |= (low + 0x1F1F1F1F1F1F1F1FULL) & ~(low + 0x0505050505050505ULL) & ~w & highs;
        std::memcpy(out + i, &w, 8);
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(d[i]);
        high |= c;
        out[i] = char(c | (unsigned(c - 'A') < 26u ? 0x20 : 0));
        letters |= is_letter(c) ? 0x80 : 0;
    }
    const std::string_view v(lower_);
    const auto has = [&v](std::string_view w) { return v.find(w) != npos; };
    // The key words of the stage patterns that the line holds.
    const auto stage_hints = [&has] {
        unsigned hints = 0;
        if (has("render") || has("execut"))
            hints |= PREPARE;
        if (has("plugin") || has("gizmo") || has("ofx"))
            hints |= PLUGIN;
        if (has(".nk"))
            hints |= SCRIPT;
        return hints;
    };
    if (high & highs) {
        // Every pattern needs an ASCII letter other than k, s and i, and on a UTF-8 system those
        // come from ASCII bytes alone, valid UTF-8 around them or not.
        if (local_8bit_is_utf8() && letters == 0)
            return 0;
        // Decoded as it is, a line holds its ASCII letters where its bytes do, and a case-blind
        // pattern can match only where its key word stands: the key words it lacks rule out
        // their patterns. Only a few letters elsewhere in Unicode match an ASCII one when case
        // is ignored (the Kelvin sign, the long s, the dotted and dotless i): a line with those
        // goes through every pattern.
        if (!decodes_unchanged(raw) || has("\xC4") || has("\xC5") || has("\xE2\x84\xAA"))
            return classify(QString::fromLocal8Bit(raw), ALL);
        unsigned hints = stage_hints();
        if (has("frame"))
            hints |= FRAME;
        if (has("writing"))
            hints |= WRITE;
        return hints == 0 ? 0 : classify(QString::fromLocal8Bit(raw), hints);
    }
    if (const auto number = find_frame_number(v)) {
        const std::optional<int> n_int = to_int(*number);
        // A number too large for an int still names one frame; fold it onto one key.
        return count_frame(n_int ? *n_int : INT_MAX);
    }
    if (const std::size_t w = find_writing(v); w != npos)
        return count_writing(std::string_view(d + w + 7, n - w - 7));
    const unsigned hints = stage_hints();
    if (hints == 0)
        return 0;
    return classify(QString::fromLatin1(raw.data(), raw.size()), hints);
}

int RenderState::classify(const QString& line, unsigned hints) {
    if (hints & FRAME) {
        const QRegularExpressionMatch fm = patterns().frame.match(line);
        if (fm.hasMatch()) {
            const QString num = fm.captured(1).isEmpty() ? fm.captured(2) : fm.captured(1);
            bool ok = false;
            const int n = num.toInt(&ok);
            // A number too large for an int still names one frame; fold it onto one key.
            return count_frame(ok ? n : INT_MAX);
        }
    }
    if (hints & WRITE) {
        const QRegularExpressionMatch wm = patterns().write.match(line);
        if (wm.hasMatch()) {
            const QStringView rest = QStringView(line).mid(wm.capturedEnd());
            return count_writing(std::u16string_view(rest.utf16(), std::size_t(rest.size())));
        }
    }
    if ((hints & PREPARE) && patterns().prepare.match(line).hasMatch())
        emit_stage(StageReport::at(Stage::PreparingRender));
    else if ((hints & PLUGIN) && patterns().plugin.match(line).hasMatch())
        emit_stage(StageReport::at(Stage::Plugins));
    else if ((hints & SCRIPT) && patterns().script.match(line).hasMatch())
        emit_stage(StageReport::at(Stage::Loading));
    return 0;
}

int RenderState::count_frame(int number) {
    // Frames mostly come in order: the last one seen, or a new one after it.
    if (!rendered_frames_.isEmpty() && number == rendered_frames_.constLast()) {
        pending_took_.reset();
        return 0;
    }
    if (rendered_frames_.isEmpty() || number > rendered_frames_.constLast()) {
        rendered_frames_.append(number);
    } else {
        const auto it = std::lower_bound(rendered_frames_.begin(), rendered_frames_.end(), number);
        if (*it == number) {
            pending_took_.reset();
            return 0;
        }
        rendered_frames_.insert(it, number);
    }
    const int owed = update_count();
    new_frame_ = number;
    new_took_ = std::exchange(pending_took_, std::nullopt);
    // More distinct frames than expected: the count stays capped, but each is still reported
    // once, as it always was; the batch keeps its end for the task's own end.
    if (expected_ && rendered_frames_.size() > *expected_)
        return 1;
    return owed;
}

template <typename Char> int RenderState::count_writing(std::basic_string_view<Char> rest) {
    const WrittenFile<Char> written = written_file(rest);
    if (const std::optional<int> number = file_frame_number(written.file, range_)) {
        // A frame that only starts writing may never reach its file: it counts once written.
        if (!written.done)
            return 0;
        // Its time is this line's; a later Write node's line of the same frame adds nothing.
        pending_took_ = written.took;
        return count_frame(*number);
    }
    // A file named without a frame number: its time goes to the next frame line.
    if (written.took)
        pending_took_ = pending_took_.value_or(0.0) + *written.took;
    if (!rendered_frames_.isEmpty()) {
        // Numbered frames count the frames; this line only says rendering is under way.
        report_rendering();
        return 0;
    }
    // A slow frame names its file twice: before its progress dots, and when it is done. A file
    // that started writing is written once its closing line comes, or once another file starts.
    QString name = to_qstring(written.file);
    const bool same_file = last_unnumbered_open_ && name == last_unnumbered_file_;
    const int before = unnumbered_frames_;
    if (last_unnumbered_open_ && !same_file)
        ++unnumbered_frames_;
    if (written.done)
        ++unnumbered_frames_;
    last_unnumbered_file_ = std::move(name);
    last_unnumbered_open_ = !written.done;
    if (unnumbered_frames_ == before)
        return 0;
    return update_count();
}

int RenderState::update_count() {
    int count = std::max(unnumbered_frames_, int(rendered_frames_.size()));
    if (expected_)
        count = std::min(count, *expected_);
    // Both terms only grow, so the count never goes down.
    const int owed = std::max(0, count - frames_rendered_);
    frames_rendered_ = std::max(frames_rendered_, count);
    report_rendering();
    return owed;
}

void RenderState::report_rendering() {
    if (expected_ ? frames_rendered_ == reported_frames_ : reported_frames_ >= 0)
        return;
    reported_frames_ = frames_rendered_;
    if (!expected_) {
        emit_stage(StageReport::at(Stage::Rendering));
        return;
    }
    // Rendering is the highest render stage, so a forced report of it always takes its stage.
    const StageReport counted = StageReport::rendering(frames_rendered_, *expected_);
    {
        QMutexLocker hold(&stage_lock_);
        if (!store(counted))
            return;
    }
    report_stage(counted);
}

void RenderState::watchdog_pass(double dt) {
    const qint64 s = qint64(dt);
    const int seconds = int(std::min<qint64>(s, INT_MAX));
    auto stage_now = [this] {
        QMutexLocker hold(&stage_lock_);
        return cur_.stage;
    };
    if (s != last_sec_) {
        last_sec_ = s;
        const Stage stage = stage_now();
        if (stage < Stage::Rendering)
            emit_stage(StageReport::at(stage, seconds), true);
    }
    const Stage stage = stage_now();
    if (stage >= Stage::Rendering)
        return;
    if (dt >= 2.0 && stage <= Stage::Launching)
        emit_stage(StageReport::at(Stage::Loading, seconds), true);
    else if (dt >= 8.0 && stage <= Stage::Loading)
        emit_stage(StageReport::at(Stage::Plugins, seconds), true);
    else if (dt >= 18.0 && stage <= Stage::Plugins)
        emit_stage(StageReport::at(Stage::PreparingRender, seconds), true);
}

} // namespace morvane
