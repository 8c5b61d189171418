#pragma once

#include <QString>

namespace morvane {

// The largest frame a check accepts: a header claiming more is taken as damaged rather than
// read, so that no check allocates or walks an absurd image.
inline constexpr qint64 MAX_FRAME_SIDE = 1 << 17;
inline constexpr qint64 MAX_FRAME_PIXELS = qint64(1) << 30;

// What reading one frame file found.
struct FrameCheck {
    enum class Result {
        Good,      // the header reads and the file holds all the data it announces
        Bad,       // damaged or cut short; `why` says how (Chinese)
        Unchecked, // a format the check does not read: only its existence counted
    };
    Result result = Result::Good;
    QString why;
};

// Whether `path` has an extension the frame check reads: .exr, .dpx, .png, .jpg/.jpeg,
// .tif/.tiff (any letter case).
bool is_checked_frame_format(const QString& path);

// Reads the frame file at `path` (only a regular file, opened without blocking): its header and
// structure, and with `pixels` every pixel too. EXR: the header reads, every chunk-table offset
// lies inside the file and the last chunk ends inside it. DPX: the image data its header
// announces fits in the file and in the header's file size. PNG: the header reads and the file
// ends with the IEND chunk. JPEG: the header reads and the file ends with the EOI marker. TIFF:
// every directory reads and each strip or tile lies inside the file.
FrameCheck check_frame_file(const QString& path, bool pixels);

} // namespace morvane
