/*
 * Compiles a replacement text once into a list of pieces, each either literal text or a group
 * number, checked against the group count and group names of the pattern it will be used with.
 * `parse` does all the checking, so `expand` and `substitute` never fail: `expand` joins the
 * pieces for one match, and `substitute` copies the unmatched text between the matches of a global
 * search and puts an expansion in place of each match. A template should be used with the same
 * pattern it was parsed against, because group numbers are only checked there.
 */
#include "core/tools/rename/replace_template.h"

#include <QStringList>

namespace morvane {

namespace {

bool is_ascii_digit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool is_octal_digit(QChar c) {
    return c >= u'0' && c <= u'7';
}
bool is_ascii_letter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A group name as the pattern syntax allows it: a letter or underscore, then word characters.
bool is_identifier(const QString& name) {
    // Names made only of digits never get here; they are read as group numbers first.
    // `isLetterOrNumber` also accepts non-ASCII letters and digits after the first character.
    if (name.isEmpty() || is_ascii_digit(name[0]))
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_'))
            return false;
    return true;
}

// The character a one-letter escape stands for, or a null character when it is none.
QChar escape_char(QChar c) {
    // A null result makes `parse` reject an ASCII letter, so "\q" is an error while "\." stays as
    // written.
    switch (c.unicode()) {
    case 'a':
        return QChar(0x07);
    case 'b':
        return QChar(0x08);
    case 'f':
        return QChar(0x0c);
    case 'n':
        return QChar(0x0a);
    case 'r':
        return QChar(0x0d);
    case 't':
        return QChar(0x09);
    case 'v':
        return QChar(0x0b);
    case '\\':
        return QChar(u'\\');
    default:
        return QChar();
    }
}

} // namespace

std::optional<ReplaceTemplate> ReplaceTemplate::parse(const QString& text,
                                                      const QRegularExpression& re) {
    // `captureCount` leaves out group 0, the whole match, so valid references run from 0 to
    // `groups`.
    const int groups = re.captureCount();
    // The list is indexed by group number, with an empty entry for group 0 and for each unnamed
    // group, so `indexOf` of a name gives its group number, or -1 when there is none.
    const QStringList names = re.namedCaptureGroups();
    ReplaceTemplate result;
    QString literal;
    // Pending literal text is flushed before each group piece so the pieces keep the order of the
    // text.
    auto add_group = [&](int group) {
        if (!literal.isEmpty()) {
            result.pieces.push_back({literal, -1});
            literal.clear();
        }
        result.pieces.push_back({QString(), group});
    };

    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != u'\\') {
            literal += c;
            ++i;
            continue;
        }
        if (i + 1 >= n)
            return std::nullopt; // a lone backslash at the end
        const QChar d = text[i + 1];
        if (d == u'g') {
            if (i + 2 >= n || text[i + 2] != u'<')
                return std::nullopt;
            // The first ">" ends the name, so "\g<a>b>" refers to "a" and leaves "b>" as literal
            // text.
            const qsizetype close = text.indexOf(u'>', i + 3);
            if (close < 0)
                return std::nullopt;
            const QString name = text.mid(i + 3, close - i - 3);
            if (name.isEmpty())
                return std::nullopt;
            int group = -1;
            bool digits = true;
            for (QChar ch : name)
                digits = digits && is_ascii_digit(ch);
            if (digits) {
                bool ok = false;
                // `toInt` fails on overflow, so "\g<99999999999>" is rejected instead of wrapping
                // around.
                group = name.toInt(&ok);
                if (!ok)
                    return std::nullopt;
            } else if (is_identifier(name)) {
                group = int(names.indexOf(name));
                if (group <= 0)
                    return std::nullopt;
            } else {
                return std::nullopt;
            }
            // "\g<0>" passes and inserts the whole match.
            if (group > groups)
                return std::nullopt;
            add_group(group);
            i = close + 1;
        } else if (d == u'0') {
            // "\0" with up to two more octal digits is a character code.
            qsizetype j = i + 2;
            int code = 0;
            // At most two more digits are read: "\0" gives code 0, "\012" gives 1*8+2 = 10, and in
            // "\0123" the "3" stays literal.
            for (int k = 0; k < 2 && j < n && is_octal_digit(text[j]); ++k, ++j)
                code = code * 8 + (text[j].unicode() - '0');
            literal += QChar(code & 0xff);
            i = j;
        } else if (is_ascii_digit(d)) {
            qsizetype j = i + 2;
            // At most two decimal digits form a group number unless all three digits are octal:
            // "\12" is group 12, "\123" is code 1*64+2*8+3 = 83, and "\189" is group 18 followed
            // by a literal "9".
            if (j < n && is_ascii_digit(text[j])) {
                if (is_octal_digit(d) && is_octal_digit(text[j]) && j + 1 < n &&
                    is_octal_digit(text[j + 1])) {
                    // Three octal digits are a character code, not a group.
                    const int code = (d.unicode() - '0') * 64 + (text[j].unicode() - '0') * 8 +
                                     (text[j + 1].unicode() - '0');
                    // "\777" gives 511, above 0377, and is rejected.
                    if (code > 0377)
                        return std::nullopt;
                    literal += QChar(code);
                    i = j + 2;
                    continue;
                }
                ++j;
            }
            // "\89" asks for group 89 and is rejected unless the pattern has that many groups.
            const int group = text.mid(i + 1, j - i - 1).toInt();
            if (group > groups)
                return std::nullopt;
            add_group(group);
            i = j;
        } else {
            const QChar e = escape_char(d);
            if (!e.isNull()) {
                literal += e;
            } else if (is_ascii_letter(d)) {
                return std::nullopt;
            } else {
                // A backslash before any other character stays as written.
                literal += c;
                literal += d;
            }
            i += 2;
        }
    }
    // Text after the last escape or group is kept as a final literal piece.
    if (!literal.isEmpty())
        result.pieces.push_back({literal, -1});
    return result;
}

QString ReplaceTemplate::expand(const QRegularExpressionMatch& match) const {
    QString out;
    for (const Piece& p : pieces)
        out += p.group < 0 ? p.literal : match.captured(p.group);
    return out;
}

QString ReplaceTemplate::substitute(const QRegularExpression& re, const QString& subject) const {
    QString out;
    qsizetype last = 0;
    // For each match, the text since the end of the previous match is copied, then the expansion
    // is added; `last` starts at 0 so the text before the first match is kept.
    QRegularExpressionMatchIterator it = re.globalMatch(subject);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(subject).mid(last, m.capturedStart() - last);
        out += expand(m);
        last = m.capturedEnd();
    }
    // Text after the last match, or the whole subject when nothing matched, is appended.
    out += QStringView(subject).mid(last);
    return out;
}

} // namespace morvane
