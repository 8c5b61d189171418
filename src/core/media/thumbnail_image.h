#pragma once

#include <QByteArray>
#include <QString>

namespace morvane {

// A small picture of a frame, decoded in the core without Qt Gui: 8-bit RGB rows packed
// without padding (width·3 bytes each), already through the view transform where one applies.
struct ThumbnailImage {
    int width = 0;
    int height = 0;
    QByteArray rgb;
    QString error; // why there is no picture (Chinese); empty when there is one

    bool ok() const { return error.isEmpty() && width > 0 && height > 0; }
};

// The largest frame a thumbnail is made of: wider or taller frames, or frames of more pixels,
// are refused rather than read.
inline constexpr int THUMBNAIL_MAX_SIDE = 1 << 15;
inline constexpr long long THUMBNAIL_MAX_PIXELS = 1LL << 28;

// The size of a thumbnail of a `width` × `height` frame that fits in `box_width` ×
// `box_height` keeping its shape, never larger than the frame and at least 1 × 1.
void fit_thumbnail(int width, int height, int box_width, int box_height, int* out_width,
                   int* out_height);

} // namespace morvane
