#pragma once

#include "core/media/thumbnail_image.h"

namespace morvane {

// A thumbnail of the TIFF frame at `path` (its first image), fitting in `box_width` ×
// `box_height`: each thumbnail row is one source row (the nearest) averaged across its
// columns, decoded with libtiff's RGBA reader in bands of rows, skipping the bands no
// thumbnail row needs. 8- and 16-bit images are shown as stored (no view transform). The file
// is opened only if it is a regular file; a frame past THUMBNAIL_MAX_SIDE or
// THUMBNAIL_MAX_PIXELS is refused, and libtiff's own allocations are capped.
ThumbnailImage read_tiff_thumbnail(const QString& path, int box_width, int box_height);

} // namespace morvane
