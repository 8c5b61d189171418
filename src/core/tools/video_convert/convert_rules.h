#pragma once

#include "core/platform/platform.h"
#include "core/tools/video_convert/convert_job.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace morvane {

// The converter's options as the dialog shows them.
struct ConvertOptions {
    QString mux = QStringLiteral("mp4");
    // The video codec entry: "libx264", "copy", or a label that starts with one of them.
    QString vcodec = QStringLiteral("libx264");
    QString preset = QStringLiteral("medium");
    int crf = 23;
    bool resize = false;
    int width = 1920;
    int height = 1080;
    bool fps_on = false;
    int fps = 25;
    QString acodec = QStringLiteral("aac");
    QString abitrate = QStringLiteral("128k");
};

// What the options give for one container: encoder arguments and the GIF filter chain.
struct ConvertArgs {
    QStringList args;
    QString gif_filter;
};

// The codec name of a video codec entry: its text before the first "—", trimmed.
QString video_codec_name(const QString& label);

// Turns the options into encoder arguments (other containers) or a GIF filter chain (GIF).
ConvertArgs build_convert_args(const ConvertOptions& options);

// The ffmpeg runs of one job, each starting with the program: one pass, or the palette
// pass and the palette-use pass for GIF.
QList<QStringList> build_passes(const ConvertJob& job, const QString& ffmpeg,
                                const QString& palette);

// Destination of `src`: the trimmed `out_dir`, or the source's own folder when that is
// empty, and the source's name with its extension replaced by "." + `mux`.
QString destination_for(const QString& src, const QString& out_dir, const QString& mux,
                        Platform platform = current_platform());

// The files that dropped paths stand for: a folder gives its videos at any depth, grouped by
// pattern (mp4, mov, avi, mkv, gif; letter case ignored on Windows); a file gives itself.
QStringList collect_video_files(const QStringList& paths, Platform platform = current_platform());

// The overall percentage: the mean of the row values, rounded down; 0 for no rows.
int overall_percent(const QList<int>& values);

} // namespace morvane
