#pragma once

#include "core/media/thumbnail_image.h"

namespace morvane {

// A thumbnail of the DPX frame at `path`, fitting in `box_width` × `box_height`, read by hand:
// both byte orders ("SDPX" and "XPDS"), the first image element, RGB, RGBA or luma, 8-bit,
// 10-bit filled to 32-bit words (either packing) or 16-bit, uncompressed. Only the rows the
// thumbnail needs are read; they must lie inside the file. Shown as stored, without a view
// transform (a log-encoded plate looks flat). The file is opened only if it is a regular file;
// a frame past THUMBNAIL_MAX_SIDE or THUMBNAIL_MAX_PIXELS is refused.
ThumbnailImage read_dpx_thumbnail(const QString& path, int box_width, int box_height);

} // namespace morvane
