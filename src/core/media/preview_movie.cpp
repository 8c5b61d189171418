#include "core/media/preview_movie.h"

#include "core/platform/regular_file.h"
#include "core/render/nk_blocks.h"
#include "core/render/nk_knobs.h"

#include <QDir>
#include <QFileInfo>

namespace morvane {

namespace {

// The root is near the start of a script; a script larger than this is read only this far.
constexpr qint64 ROOT_READ_LIMIT = 4 * 1024 * 1024;

// A frame number pattern that starts at `i`: its length and the width it pads to (0: none).
// A run of "#", or printf's "%d" with an optional width ("%04d", "%4d").
struct PatternAt {
    qsizetype size = 0;
    int width = 0;
};

PatternAt pattern_at(const QString& s, qsizetype i) {
    if (s[i] == u'#') {
        qsizetype j = i;
        while (j < s.size() && s[j] == u'#')
            ++j;
        return {j - i, j - i > 1 ? int(j - i) : 0};
    }
    if (s[i] != u'%')
        return {};
    qsizetype j = i + 1;
    while (j < s.size() && s[j] == u'0')
        ++j;
    int width = 0;
    while (j < s.size() && s[j].isDigit() && s[j].unicode() < 128) {
        width = std::min(width * 10 + (s[j].unicode() - '0'), 99);
        ++j;
    }
    if (j < s.size() && s[j] == u'd')
        return {j + 1 - i, width};
    return {};
}

bool is_separator(QChar c) {
    return c == u'.' || c == u'_' || c == u'-' || c.isSpace();
}

QString trimmed_separators(QString s, bool front, bool back) {
    while (back && !s.isEmpty() && is_separator(s.back()))
        s.chop(1);
    while (front && !s.isEmpty() && is_separator(s.front()))
        s.remove(0, 1);
    return s;
}

} // namespace

std::optional<QString> ffmpeg_sequence_pattern(const QString& pattern) {
    QString out;
    int found = 0;
    for (qsizetype i = 0; i < pattern.size();) {
        const PatternAt p = pattern_at(pattern, i);
        if (p.size == 0) {
            if (pattern[i] == u'%')
                out += u'%';
            out += pattern[i++];
            continue;
        }
        ++found;
        // Built by hand: "%0" would be taken for a placeholder by QString::arg.
        out += p.width > 1 ? QStringLiteral("%0") + QString::number(p.width) + u'd'
                           : QStringLiteral("%d");
        i += p.size;
    }
    if (found != 1)
        return std::nullopt;
    return out;
}

QString preview_base_name(const QString& pattern) {
    const QFileInfo info(pattern);
    const QString name = info.fileName();
    qsizetype at = -1;
    PatternAt p;
    for (qsizetype i = 0; i < name.size() && at < 0; ++i) {
        p = pattern_at(name, i);
        if (p.size > 0)
            at = i;
    }
    QString before = at >= 0 ? name.left(at) : name;
    QString after = at >= 0 ? name.mid(at + p.size) : QString();
    // The extension is the last dot's part of what follows the number (or of the whole name).
    QString& tail = at >= 0 ? after : before;
    const qsizetype dot = tail.lastIndexOf(u'.');
    if (dot >= 0 && (at >= 0 || dot > 0))
        tail.truncate(dot);
    before = trimmed_separators(before, false, true);
    after = trimmed_separators(after, true, true);
    QString base = before.isEmpty() || after.isEmpty() ? before + after : before + u'_' + after;
    if (base.isEmpty())
        base = trimmed_separators(QFileInfo(info.path()).fileName(), true, true);
    if (base.isEmpty())
        base = QStringLiteral("preview");
    return base;
}

QString preview_file_path(const QString& pattern) {
    const QString folder = QFileInfo(pattern).path();
    return QDir(folder).filePath(preview_base_name(pattern) + QStringLiteral("_preview.mp4"));
}

bool is_exr_sequence(const QString& pattern) {
    return pattern.endsWith(QLatin1String(".exr"), Qt::CaseInsensitive);
}

QStringList preview_arguments(const PreviewSource& source, const QString& output,
                              bool frame_numbers) {
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                     QStringLiteral("-loglevel"),    QStringLiteral("error"),
                     QStringLiteral("-nostats"),     QStringLiteral("-progress"),
                     QStringLiteral("pipe:1"),       QStringLiteral("-n")};
    if (is_exr_sequence(source.pattern)) {
        // The EXR decoder's own option, so it goes before the input it applies to: linear
        // values are clamped to 0..1 and put through the sRGB curve (IEC 61966-2-1), the view
        // transform the thumbnails use.
        args << QStringLiteral("-apply_trc") << QStringLiteral("iec61966_2_1");
    }
    args << QStringLiteral("-framerate") << QString::number(source.fps, 'g', 10)
         << QStringLiteral("-start_number") << QString::number(source.first) << QStringLiteral("-i")
         << ffmpeg_sequence_pattern(source.pattern).value_or(source.pattern);
    const long long count = std::max(1LL, (long long)source.last - source.first + 1);
    QString filters = QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2");
    if (frame_numbers) {
        // `n` counts the pictures from 0; the first is frame `first`.
        filters += QStringLiteral(",drawtext=text='%{eif\\:n%1%2\\:d}':x=8:y=8:"
                                  "fontsize=max(12\\,h/20):fontcolor=white:box=1:"
                                  "boxcolor=black@0.6:boxborderw=4")
                       .arg(source.first < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                       .arg(std::abs((long long)source.first));
    }
    args << QStringLiteral("-frames:v") << QString::number(count) << QStringLiteral("-vf")
         << filters << QStringLiteral("-c:v") << QStringLiteral("libx264")
         << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-movflags")
         << QStringLiteral("+faststart") << QStringLiteral("-f") << QStringLiteral("mp4") << output;
    return args;
}

std::optional<double> script_fps(QByteArrayView text) {
    const nk::Text t = nk::as_text(text);
    const std::optional<nk::Block> root = nk::find_root_block(t);
    if (!root)
        return std::nullopt;
    const nk::Span value = nk::find_knob_value(t, *root, "fps");
    if (!value.found())
        return std::nullopt;
    QString raw = nk::to_qstring(t, value);
    if (raw.size() >= 2 && (raw.front() == u'"' || raw.front() == u'\''))
        raw = raw.mid(1, raw.size() - 2);
    bool ok = false;
    const double fps = raw.trimmed().toDouble(&ok);
    if (!ok || !(fps > 0.0) || fps >= 1000.0)
        return std::nullopt;
    return fps;
}

double read_script_fps(const QString& nk_path) {
    QFile file;
    if (!open_regular_file(file, nk_path, QIODevice::ReadOnly).isEmpty())
        return NUKE_DEFAULT_FPS;
    const QByteArray head = file.read(ROOT_READ_LIMIT);
    return script_fps(head).value_or(NUKE_DEFAULT_FPS);
}

} // namespace morvane
