/*
 * Maps a path's extension to a frame format and hands the opened file to that format's reader,
 * turning any non-empty reason into a Bad result. Paths without a recognized extension are never
 * opened and come back Unchecked. Also holds the shared Chinese reason texts and the size bound
 * the readers apply.
 */
#include "core/media/frame_check.h"

#include "core/media/frame_formats.h"

#include <QCoreApplication>

namespace morvane {

namespace frame_formats {

QString header_unreadable() {
    return QCoreApplication::translate("morvane::FrameCheck", "文件头无法读取");
}

QString too_large(qint64 width, qint64 height) {
    return QCoreApplication::translate("morvane::FrameCheck", "图像尺寸超出上限（%1 × %2）")
        .arg(width)
        .arg(height);
}

QString truncated(qint64 expected, qint64 actual) {
    return QCoreApplication::translate("morvane::FrameCheck",
                                       "文件不完整（应至少 %1 字节，实有 %2 字节）")
        .arg(expected)
        .arg(actual);
}

QString pixels_undecodable() {
    return QCoreApplication::translate("morvane::FrameCheck", "像素数据无法解码");
}

QString chunks_outside() {
    return QCoreApplication::translate("morvane::FrameCheck", "数据块表指向文件之外");
}

QString end_marker_missing() {
    return QCoreApplication::translate("morvane::FrameCheck", "缺少文件结束标记");
}

// Sides are tested first and the && short-circuits, so the product is only formed when each side
// is at most 2^17 and fits in qint64. For example, 131072 × 131072 passes both side tests, but its
// 2^34 pixels exceed 2^30 and fail.
bool size_sane(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= MAX_FRAME_SIDE && height <= MAX_FRAME_SIDE &&
           width * height <= MAX_FRAME_PIXELS;
}

} // namespace frame_formats

namespace {

enum class Format { None, Exr, Dpx, Png, Jpeg, Tiff };

Format format_of(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot counts only when no '/' follows it, so "shots/v1.2/frame" has no extension and gives
    // None.
    if (dot < 0 || path.indexOf(u'/', dot) >= 0)
        return Format::None;
    // Lower-casing makes the match case-insensitive: "A.EXR" and "a.Jpeg" are both recognized.
    const QString ext = path.mid(dot + 1).toLower();
    if (ext == QLatin1String("exr"))
        return Format::Exr;
    if (ext == QLatin1String("dpx"))
        return Format::Dpx;
    if (ext == QLatin1String("png"))
        return Format::Png;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return Format::Jpeg;
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return Format::Tiff;
    return Format::None;
}

} // namespace

bool is_checked_frame_format(const QString& path) {
    return format_of(path) != Format::None;
}

FrameCheck check_frame_file(const QString& path, bool pixels) {
    FrameCheck r;
    const Format format = format_of(path);
    if (format == Format::None) {
        r.result = FrameCheck::Result::Unchecked;
        return r;
    }
    FrameFile file;
    // The open error becomes the reason directly, so an unopenable file is Bad with that text and
    // no format reader runs.
    QString why = file.open(path);
    if (why.isEmpty()) {
        switch (format) {
        case Format::Exr:
            why = frame_formats::check_exr(file, pixels);
            break;
        case Format::Dpx:
            why = frame_formats::check_dpx(file);
            break;
        case Format::Png:
            why = frame_formats::check_png(file, pixels);
            break;
        case Format::Jpeg:
            why = frame_formats::check_jpeg(file, pixels);
            break;
        case Format::Tiff:
            why = frame_formats::check_tiff(file, pixels);
            break;
        // Paths with no format already returned Unchecked above, so this case is never taken.
        case Format::None:
            break;
        }
    }
    // An empty reason leaves the default Good result.
    if (!why.isEmpty()) {
        r.result = FrameCheck::Result::Bad;
        r.why = why;
    }
    return r;
}

} // namespace morvane
