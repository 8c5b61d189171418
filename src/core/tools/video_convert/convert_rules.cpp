/*
 * Turns the converter's options into ffmpeg arguments and filter chains, lays out the ffmpeg runs
 * of one job, derives an output path from a source path, gathers video files from dropped paths
 * and averages row progress. `build_convert_args` yields the `args` and `gif_filter` values that
 * `build_passes` reads from a `ConvertJob`. Path handling works on text by the separators of the
 * given platform, so it gives the same answer for a path whether or not the path exists.
 */
#include "core/tools/video_convert/convert_rules.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace morvane {

namespace {

const QString GIF = QStringLiteral("gif");
const QString COPY = QStringLiteral("copy");

// On other platforms a backslash is an ordinary name character.
bool is_separator(QChar c, Platform platform) {
    return c == u'/' || (platform == Platform::Windows && c == u'\\');
}

// Empty parts are dropped so no stray commas appear: {"", "fps=10"} gives "fps=10", and all-empty
// parts give "".
QString join_filters(const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty())
            kept.append(p);
    return kept.join(u',');
}

} // namespace

QString video_codec_name(const QString& label) {
    // "libx264 — H.264" gives "libx264"; a label without the dash is only trimmed.
    const qsizetype dash = label.indexOf(QChar(0x2014));
    return (dash < 0 ? label : label.left(dash)).trimmed();
}

ConvertArgs build_convert_args(const ConvertOptions& o) {
    // With width 1280 and height 720 this is "scale=1280:720:flags=lanczos".
    const QString resize =
        o.resize ? QStringLiteral("scale=%1:%2:flags=lanczos").arg(o.width).arg(o.height)
                 : QString();
    // GIF gets no encoder arguments, only a filter chain; with resizing off and fps 10 it is
    // "fps=10".
    if (o.mux == GIF) {
        const QString fps = o.fps_on ? QStringLiteral("fps=%1").arg(o.fps) : QString();
        return {{}, join_filters({resize, fps})};
    }
    const QString codec = video_codec_name(o.vcodec);
    QStringList args;
    if (codec == COPY) {
        args << QStringLiteral("-c:v") << COPY;
    } else {
        args << QStringLiteral("-c:v") << codec << QStringLiteral("-preset") << o.preset
             << QStringLiteral("-crf") << QString::number(o.crf);
    }
    // Re-encoding needs even frame sizes; a copied stream is left as it is.
    const QString even =
        codec == COPY ? QString() : QStringLiteral("scale=2*trunc(iw/2):2*trunc(ih/2)");
    // The even-size filter comes first, so a resize filter is applied after it.
    const QString vf = join_filters({even, resize});
    if (!vf.isEmpty())
        args << QStringLiteral("-vf") << vf;
    if (o.fps_on)
        args << QStringLiteral("-r") << QString::number(o.fps);
    // Copied audio gets no bitrate.
    if (o.acodec == COPY)
        args << QStringLiteral("-c:a") << COPY;
    else
        args << QStringLiteral("-c:a") << o.acodec << QStringLiteral("-b:a") << o.abitrate;
    return {args, QString()};
}

QList<QStringList> build_passes(const ConvertJob& job, const QString& ffmpeg,
                                const QString& palette) {
    const QString y = QStringLiteral("-y");
    const QString i = QStringLiteral("-i");
    // The first pass writes the palette from the filtered source, and the second reads the source
    // and the palette as two inputs. Because the palette path is both the first pass's output and
    // the second's input, the passes must run in order.
    if (job.mux == GIF) {
        const QString gen =
            join_filters({job.gif_filter, QStringLiteral("palettegen=reserve_transparent=1")});
        const QString use = join_filters({job.gif_filter, QStringLiteral("paletteuse")});
        return {
            {ffmpeg, y, i, job.src, QStringLiteral("-vf"), gen, palette},
            {ffmpeg, y, i, job.src, i, palette, QStringLiteral("-lavfi"), use, job.dst},
        };
    }
    QStringList pass{ffmpeg, y, i, job.src};
    pass << job.args << job.dst;
    return {pass};
}

QString destination_for(const QString& src, const QString& out_dir, const QString& mux,
                        Platform platform) {
    // Scans back to the last separator; with none, `sep` ends at -1 and the whole text is the
    // name.
    qsizetype sep = src.size() - 1;
    while (sep >= 0 && !is_separator(src.at(sep), platform))
        --sep;
    const QString name = src.mid(sep + 1);
    QString folder = out_dir.trimmed();
    // For "/a/b//c.mov" `end` walks back over both slashes to "/a/b"; for "/c.mov" `end` is 0 and
    // the folder is "/".
    if (folder.isEmpty() && sep >= 0) {
        // The source's folder; separators at its end are dropped unless it is the root.
        qsizetype end = sep;
        while (end > 0 && is_separator(src.at(end - 1), platform))
            --end;
        folder = end > 0 ? src.left(end) : src.left(sep + 1);
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot that is the first or last character is not an extension: ".hidden" becomes
    // ".hidden.mp4".
    const QString stem = (dot > 0 && dot < name.size() - 1) ? name.left(dot) : name;
    const QString file = stem + u'.' + mux;
    if (folder.isEmpty())
        return file;
    if (is_separator(folder.back(), platform))
        return folder + file;
    // A backslash is used only on Windows when the folder has backslashes and no forward slash.
    const QChar glue =
        (platform == Platform::Windows && folder.contains(u'\\') && !folder.contains(u'/')) ? u'\\'
                                                                                            : u'/';
    return folder + glue + file;
}

QStringList collect_video_files(const QStringList& paths, Platform platform) {
    static const QStringList patterns{QStringLiteral("*.mp4"), QStringLiteral("*.mov"),
                                      QStringLiteral("*.avi"), QStringLiteral("*.mkv"),
                                      QStringLiteral("*.gif")};
    // Without `CaseSensitive`, "*.mp4" also matches "A.MP4".
    QDir::Filters filters = QDir::Files;
    if (platform != Platform::Windows)
        filters |= QDir::CaseSensitive;
    QStringList out;
    for (const QString& path : paths) {
        const QFileInfo fi(path);
        if (fi.isDir()) {
            // Each folder is walked once per pattern, so its results come grouped by extension.
            for (const QString& pattern : patterns) {
                QDirIterator it(path, {pattern}, filters, QDirIterator::Subdirectories);
                while (it.hasNext())
                    out.append(it.next());
            }
        } else if (fi.isFile()) {
            out.append(path);
        }
    }
    return out;
}

int overall_percent(const QList<int>& values) {
    if (values.isEmpty())
        return 0;
    // A 64-bit sum cannot overflow for any list of `int` values a `QList` holds.
    qint64 sum = 0;
    for (int v : values)
        sum += v;
    const qint64 n = values.size();
    qint64 q = sum / n;
    // Division truncates toward zero, so negative means are stepped down: {-1, 0} gives -1/2 = 0,
    // then -1; {50, 51} gives 101/2 = 50.
    if ((sum % n != 0) && (sum < 0))
        --q; // rounded down, also below zero
    return static_cast<int>(q);
}

} // namespace morvane
