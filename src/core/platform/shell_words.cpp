/*
 * Quotes arguments for POSIX shells and the Windows C runtime, splits argument text typed by the
 * user back into words, and fits text onto one log line. is_control decides which characters force
 * a different form: on POSIX, quote_posix and one_line_text switch to ANSI-C quoting, while on
 * Windows escape_controls_windows turns each such character into a visible <U+XXXX> tag before
 * list2cmdline-style quoting. The splitters return nullopt instead of a partial list when a quote
 * is left open.
 */
#include "core/platform/shell_words.h"

#include <QCoreApplication>

#include <algorithm>

namespace morvane {

namespace {

bool is_posix_safe(QChar c) {
    const char16_t u = c.unicode();
    // Every non-ASCII character counts as unsafe, so an argument holding one is always quoted.
    if (u >= 128)
        return false;
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    switch (u) {
    case u'_':
    case u'@':
    case u'%':
    case u'+':
    case u'=':
    case u':':
    case u',':
    case u'.':
    case u'/':
    case u'-':
        return true;
    default:
        return false;
    }
}

// Characters that would break a logged line or hide in it: C0 and C1 controls, DEL and the
// Unicode line and paragraph separators. A tab neither ends a line nor hides inside quotes,
// so it keeps the quoting it always had.
bool is_control(QChar c) {
    const char16_t u = c.unicode();
    if (u == u'\t')
        return false;
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

bool has_control(const QString& text) {
    return std::any_of(text.begin(), text.end(), is_control);
}

QString hex(char16_t u, int digits) {
    // Uppercase hex padded with zeros to `digits`: hex(0x7, 2) is "07", hex(0x85, 4) is "0085".
    return QString::number(u, 16).toUpper().rightJustified(digits, u'0');
}

// Bash's ANSI-C quoting, which zsh and ksh read alike: $'a\nb'.
QString quote_ansi_c(const QString& arg) {
    QString out = QStringLiteral("$'");
    for (QChar c : arg) {
        const char16_t u = c.unicode();
        // Inside $'...' only the backslash and the single quote need a backslash of their own.
        if (u == u'\\' || u == u'\'') {
            out += u'\\';
            out += c;
        } else if (u == u'\n') {
            out += QStringLiteral("\\n");
        } else if (u == u'\r') {
            out += QStringLiteral("\\r");
        } else if (u == u'\t') {
            out += QStringLiteral("\\t");
        } else if (is_control(c)) {
            out += u < 0x80 ? QStringLiteral("\\x") + hex(u, 2) : QStringLiteral("\\u") + hex(u, 4);
        } else {
            out += c;
        }
    }
    out += u'\'';
    return out;
}

// Control characters written as "<U+000A>": the Windows shell has no way to quote them, and
// "<" and ">" cannot occur in a Windows file name, so the form is not taken for a path.
QString escape_controls_windows(const QString& text) {
    if (!has_control(text))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        if (is_control(c))
            out += QStringLiteral("<U+") + hex(c.unicode(), 4) + u'>';
        else
            out += c;
    }
    return out;
}

// Python's str.isspace() for the characters a command line can hold.
bool is_blank(QChar c) {
    return c.isSpace();
}

} // namespace

QString quote_posix(const QString& arg) {
    // An empty argument must still be a word of its own, so it becomes ''.
    if (arg.isEmpty())
        return QStringLiteral("''");
    bool safe = true;
    for (QChar c : arg) {
        if (!is_posix_safe(c)) {
            safe = false;
            break;
        }
    }
    if (safe)
        return arg;
    if (has_control(arg))
        return quote_ansi_c(arg);
    QString out = arg;
    // Each ' closes the quoting, adds a double-quoted ' and reopens it: it's becomes 'it'"'"'s'.
    out.replace(u'\'', QStringLiteral("'\"'\"'"));
    return u'\'' + out + u'\'';
}

QString join_windows_command_line(const QStringList& args) {
    QStringList parts;
    parts.reserve(args.size());
    for (const QString& raw : args) {
        const QString arg = escape_controls_windows(raw);
        // Only a space or a tab forces quotes here, not the other white space that is_blank
        // accepts.
        const bool quote = arg.isEmpty() || arg.contains(u' ') || arg.contains(u'\t');
        QString out;
        if (quote)
            out += u'"';
        // Backslashes are counted, not copied, because their meaning depends on what follows:
        // before a double quote each is doubled and the quote escaped, so a\"b becomes a\\\"b;
        // before any other character they stay as they are.
        qsizetype backslashes = 0;
        for (QChar c : arg) {
            if (c == u'\\') {
                ++backslashes;
            } else if (c == u'"') {
                out += QString(backslashes * 2, u'\\');
                backslashes = 0;
                out += QStringLiteral("\\\"");
            } else {
                out += QString(backslashes, u'\\');
                backslashes = 0;
                out += c;
            }
        }
        out += QString(backslashes, u'\\');
        if (quote) {
            out += QString(backslashes, u'\\');
            out += u'"';
        }
        parts.append(out);
    }
    return parts.join(u' ');
}

QString join_command_line(const QStringList& args, Platform platform) {
    if (platform == Platform::Windows)
        return join_windows_command_line(args);
    QStringList parts;
    parts.reserve(args.size());
    for (const QString& a : args)
        parts.append(quote_posix(a));
    return parts.join(u' ');
}

QString one_line_text(const QString& text, Platform platform) {
    // Text without control characters comes back unchanged, unquoted even when it holds blanks.
    if (!has_control(text))
        return text;
    return platform == Platform::Windows ? escape_controls_windows(text) : quote_ansi_c(text);
}

std::optional<QStringList> split_posix(const QString& text) {
    QStringList words;
    QString word;
    // in_word is kept apart from the text, so a quoted empty string such as '' still yields an
    // empty word.
    bool in_word = false;
    enum class State { Plain, Single, Double } state = State::Plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (state) {
        case State::Plain:
            if (is_blank(c)) {
                if (in_word) {
                    words.append(word);
                    word.clear();
                    in_word = false;
                }
            } else if (c == u'\\') {
                // A lone trailing backslash has nothing to escape and rejects the whole text.
                if (i + 1 >= text.size())
                    return std::nullopt;
                word += text[++i];
                in_word = true;
            } else if (c == u'\'') {
                state = State::Single;
                in_word = true;
            } else if (c == u'"') {
                state = State::Double;
                in_word = true;
            } else {
                word += c;
                in_word = true;
            }
            break;
        case State::Single:
            // Single quotes take everything literally up to the next single quote.
            if (c == u'\'')
                state = State::Plain;
            else
                word += c;
            break;
        case State::Double:
            if (c == u'"') {
                state = State::Plain;
            } else if (c == u'\\' && i + 1 < text.size() &&
                       (text[i + 1] == u'"' || text[i + 1] == u'\\')) {
                word += text[++i];
            } else {
                word += c;
            }
            break;
        }
    }
    // An unclosed quote rejects the text instead of returning the words found so far.
    if (state != State::Plain)
        return std::nullopt;
    if (in_word)
        words.append(word);
    return words;
}

std::optional<QStringList> split_windows_words(const QString& text) {
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && is_blank(text[i]))
            ++i;
        if (i >= n)
            break;
        const QChar first = text[i];
        // Quotes count only at the start of a word: the quotes are kept and nothing inside is
        // escaped, so "a b" c gives the words "a b" (quotes included) and c. A quote in the middle
        // of a word is an ordinary character.
        if (first == u'"' || first == u'\'') {
            const qsizetype close = text.indexOf(first, i + 1);
            if (close < 0)
                return std::nullopt;
            words.append(text.mid(i, close - i + 1));
            i = close + 1;
            continue;
        }
        const qsizetype start = i;
        while (i < n && !is_blank(text[i]))
            ++i;
        words.append(text.mid(start, i - start));
    }
    return words;
}

std::optional<QStringList> split_user_args(const QString& text, Platform platform) {
    return platform == Platform::Windows ? split_windows_words(text) : split_posix(text);
}

QString unsplittable_args_text(const QString& setting) {
    return QCoreApplication::translate("morvane::ShellWords",
                                       "%1：引号没有闭合（或末尾是单独的反斜杠），无法拆分为参数")
        .arg(setting);
}

} // namespace morvane
