#pragma once

#include "core/media/thumbnail_image.h"

namespace morvane {

// A thumbnail of the OpenEXR frame at `path` (the first part; scanline or tiled), fitting in
// `box_width` × `box_height`: each thumbnail row is one source line (the nearest) averaged
// across its columns, and only the chunks that hold those lines are read and decompressed, by
// two threads with a reader each. A thumbnail with more rows than half the frame's chunks, of
// chunks at most two rows tall, takes its lines from half of them, evenly spread (a row is then
// less than one chunk, 16 lines of a ZIP frame, from where it would be). R, G and B (or Y, or else
// the first channel, as grey) go through the sRGB view transform; alpha is ignored. The file is
// opened only if it is a regular file, and a frame past THUMBNAIL_MAX_SIDE or THUMBNAIL_MAX_PIXELS
// is refused before anything is allocated for it.
ThumbnailImage read_exr_thumbnail(const QString& path, int box_width, int box_height);

} // namespace morvane
