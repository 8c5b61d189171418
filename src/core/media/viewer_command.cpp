/*
 * Turns a render's output pattern into the values of the viewer placeholders, expands them in a
 * user's viewer command, and starts the result. viewer_frames produces the ViewerFrames that
 * viewer_arguments reads, and its word list goes to start_viewer. The command is split into words
 * before any substitution, so substituted paths cannot change where words begin or end.
 */
#include "core/media/viewer_command.h"

#include "core/platform/process_group.h"
#include "core/platform/shell_words.h"
#include "core/render/output_check.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>

namespace morvane {

namespace {

// A frame pattern as output_check reads one: a run of "#", or "%d" with an optional width.
const QRegularExpression& frame_pattern() {
    // Group 2 holds up to two width digits: "%04d" gives "4" and "%d" gives an empty capture.
    // Group 1, the optional "0", is never read.
    static const QRegularExpression re(QStringLiteral("#+|%(0?)([0-9]{0,2})d"));
    return re;
}

// `pattern` with each frame pattern rewritten by `form` (given the padded width, 1 for the
// plain number).
template <class Form> QString rewrite_patterns(const QString& pattern, Form form) {
    QString out;
    qsizetype at = 0;
    auto it = frame_pattern().globalMatch(pattern);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the literal text between the previous match and this one.
        out += pattern.mid(at, m.capturedStart() - at);
        const QString text = m.captured();
        // "####" gives 4, "%04d" gives 4, and "%d" gives max(1, 0) = 1. "%4d" also gives 4,
        // because the zero is not consulted.
        const int width =
            text.startsWith(u'#') ? int(text.size()) : std::max(1, m.captured(2).toInt());
        out += form(width);
        at = m.capturedEnd();
    }
    // The text after the last match, or the whole pattern when nothing matched.
    out += pattern.mid(at);
    return out;
}

// Strips one pair of matching outer quotes. A single quote character alone is kept, since it needs
// a size of at least 2.
QString unquoted(const QString& word) {
    if (word.size() >= 2 && (word.front() == u'"' || word.front() == u'\'') &&
        word.back() == word.front())
        return word.mid(1, word.size() - 2);
    return word;
}

} // namespace

ViewerFrames viewer_frames(const QString& pattern, int first, int last) {
    ViewerFrames f;
    f.first = first;
    f.last = last;
    f.sequence = rewrite_patterns(pattern, [](int width) { return QString(width, u'#'); });
    // Width 1 becomes "%d" and width 4 becomes "%04d", so "comp.#.exr" becomes "comp.%d.exr".
    f.printf = rewrite_patterns(pattern, [](int width) {
        return width > 1 ? QStringLiteral("%0") + QString::number(width) + u'd'
                         : QStringLiteral("%d");
    });
    f.file = frame_file_path(pattern, first);
    return f;
}

QStringList viewer_placeholders() {
    return {QStringLiteral("{first}"), QStringLiteral("{last}"), QStringLiteral("{sequence}"),
            QStringLiteral("{printf}"), QStringLiteral("{file}")};
}

std::optional<QStringList> viewer_arguments(const QString& command, const ViewerFrames& frames,
                                            Platform platform) {
    // Splitting before substitution keeps spaces or quotes in a path inside a single word.
    const std::optional<QStringList> words = split_user_args(command, platform);
    if (!words)
        return std::nullopt;
    // An unknown name yields nullopt, so the caller keeps the brace as text.
    const auto value = [&frames](QStringView name) -> std::optional<QString> {
        if (name == u"first")
            return QString::number(frames.first);
        if (name == u"last")
            return QString::number(frames.last);
        if (name == u"sequence")
            return frames.sequence;
        if (name == u"printf")
            return frames.printf;
        if (name == u"file")
            return frames.file;
        return std::nullopt;
    };
    QStringList out;
    for (const QString& raw : *words) {
        const QString word = platform == Platform::Windows ? unquoted(raw) : raw;
        QString result;
        qsizetype i = 0;
        while (i < word.size()) {
            const qsizetype open = word.indexOf(u'{', i);
            // Without a '{', or without a '}' after it, the rest of the word is copied unchanged.
            const qsizetype close = open < 0 ? -1 : word.indexOf(u'}', open + 1);
            if (close < 0) {
                result += word.mid(i);
                break;
            }
            result += word.mid(i, open - i);
            // For "{{first}", the first '{' pairs with the '}' to give the name "{first", which is
            // unknown. That emits "{" and resumes at the second '{', which then expands "first".
            if (const auto v = value(QStringView(word).mid(open + 1, close - open - 1))) {
                result += *v;
                // Resuming after the '}' means text substituted in is never scanned for braces.
                i = close + 1;
            } else {
                // Not a placeholder: the brace is text, and a placeholder may start after it.
                result += u'{';
                i = open + 1;
            }
        }
        out.append(result);
    }
    return out;
}

QString start_viewer(const QStringList& arguments) {
    // An empty list, or an empty program name, yields a message instead of a start.
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return QCoreApplication::translate("morvane::Viewer", "查看器命令为空");
    // The first word is the program; the remaining words are passed as its arguments.
    return start_detached_child(arguments.first(), arguments.mid(1));
}

} // namespace morvane
