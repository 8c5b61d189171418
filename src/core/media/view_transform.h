#pragma once

#include <cstdint>

namespace morvane {

// The view transform that shows scene-linear frames (EXR) on a screen: the sRGB curve of
// IEC 61966-2-1. A linear value v is clamped to 0..1 (NaN counts as 0), then encoded as
// 12.92·v below 0.0031308 and 1.055·v^(1/2.4) − 0.055 above, and rounded to an 8-bit code
// value: 0.0 → 0, 0.18 → 118, 1.0 → 255. Alpha plays no part. Thumbnails use it; preview
// movies get the same curve from ffmpeg's EXR decoder (`-apply_trc iec61966_2_1`).
// Display-referred formats (PNG, JPEG, TIFF, DPX) are shown as stored, without it.
std::uint8_t srgb_encode(float linear);

// The same curve from a table of 4096 steps over 0..1 with linear steps between: for many
// values at once, within one code value of `srgb_encode`.
std::uint8_t srgb_encode_fast(float linear);

} // namespace morvane
