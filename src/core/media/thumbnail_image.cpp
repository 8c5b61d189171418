/*
 * Computes a thumbnail's size by scaling the frame by the smallest of the two box ratios and 1.
 * Example: 4000 × 3000 in 200 × 200 scales by 0.05, giving 200 × 150. Sizes below 1 count as 1.
 */
#include "core/media/thumbnail_image.h"

#include <algorithm>
#include <cmath>

namespace morvane {

void fit_thumbnail(int width, int height, int box_width, int box_height, int* out_width,
                   int* out_height) {
    const double w = std::max(1, width);
    const double h = std::max(1, height);
    const double scale =
        std::min({double(std::max(1, box_width)) / w, double(std::max(1, box_height)) / h, 1.0});
    *out_width = std::max(1, int(std::lround(w * scale)));
    *out_height = std::max(1, int(std::lround(h * scale)));
}

} // namespace morvane
