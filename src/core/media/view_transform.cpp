/*
 * Converts scene-linear values to 8-bit sRGB code values, either exactly for each value or from a
 * table built on first use and read with linear steps between entries. Both paths clamp first, so
 * NaN, negatives and values above 1 never reach the curve.
 */
#include "core/media/view_transform.h"

#include <array>
#include <cmath>

namespace morvane {

namespace {

constexpr int TABLE_STEPS = 4096;

float encode_unit(float v) {
    // The two pieces meet at 0.0031308, where both give 0.04045.
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

float clamp_unit(float v) {
    // `!(v > 0)` also catches NaN.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

} // namespace

std::uint8_t srgb_encode(float linear) {
    return std::uint8_t(std::lround(encode_unit(clamp_unit(linear)) * 255.0f));
}

std::uint8_t srgb_encode_fast(float linear) {
    // A function-local static, so the 4097 entries are built once, on the first call.
    static const auto table = [] {
        std::array<float, TABLE_STEPS + 1> t{};
        for (int i = 0; i <= TABLE_STEPS; ++i)
            t[std::size_t(i)] = encode_unit(float(i) / TABLE_STEPS) * 255.0f;
        return t;
    }();
    const float x = clamp_unit(linear) * TABLE_STEPS;
    // At linear 1.0 x is 4096, so i is held at 4095: i+1 then stays inside the table, and f = 1
    // reads table[4096], which is 255.
    const int i = x >= TABLE_STEPS ? TABLE_STEPS - 1 : int(x);
    const float f = x - float(i);
    const float v = table[std::size_t(i)] + (table[std::size_t(i) + 1] - table[std::size_t(i)]) * f;
    // v is never negative, so adding 0.5 and truncating rounds to the nearest code value.
    return std::uint8_t(v + 0.5f);
}

} // namespace morvane
