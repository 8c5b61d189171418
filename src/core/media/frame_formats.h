#pragma once

// The per-format readers behind check_frame_file: each returns an empty string when the frame
// is whole, else why it is not (Chinese).
#include "core/media/frame_file.h"

#include <QString>

namespace morvane::frame_formats {

QString check_exr(FrameFile& file, bool pixels);
QString check_dpx(FrameFile& file);
QString check_png(FrameFile& file, bool pixels);
QString check_jpeg(FrameFile& file, bool pixels);
QString check_tiff(FrameFile& file, bool pixels);

// The texts the readers share.
QString header_unreadable();
QString too_large(qint64 width, qint64 height);
QString truncated(qint64 expected, qint64 actual);
QString pixels_undecodable();
QString chunks_outside();
QString end_marker_missing();

// Whether a `width` x `height` image is within the check's bounds.
bool size_sane(qint64 width, qint64 height);

} // namespace morvane::frame_formats
