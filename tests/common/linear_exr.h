/*
 * Writes a half-float RGBA EXR whose RGB comes from a caller's function of pixel position, as
 * scanlines or as 64 x 64 tiles. It fills one interleaved buffer, points four slices into it and
 * hands the whole image to OpenEXR in one call. Errors from OpenEXR are not caught here and reach
 * the caller as exceptions.
 */
#pragma once

// Scene-linear half RGBA EXR frames written with OpenEXR, for the thumbnail tests and
// benchmarks (link OpenEXR::OpenEXR).
#include <Imath/half.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <ImfTiledOutputFile.h>

#include <QFile>
#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace morvane::test {

// The linear colour of pixel (x, y).
using LinearPixel = std::function<std::array<float, 3>(int x, int y)>;

// Writes a width × height RGBA frame (alpha 1) to `path`; tiled (64 × 64) when `tiled`.
inline void write_linear_exr(const QString& path, int width, int height, const LinearPixel& pixel,
                             Imf::Compression compression = Imf::ZIP_COMPRESSION,
                             bool tiled = false) {
    std::vector<Imath::half> data(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The floats are rounded to half precision when stored below, so what the file holds
            // can differ slightly from what pixel returned.
            const auto c = pixel(x, y);
            Imath::half* p =
                data.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 1.0f;
        }
    Imf::Header header(width, height);
    header.compression() = compression;
    const char* names[] = {"R", "G", "B", "A"};
    for (const char* n : names)
        header.channels().insert(n, Imf::Channel(Imf::HALF));
    Imf::FrameBuffer fb;
    // A pixel is four halves, 8 bytes; a row is that times the width, so at width 100 a row is 800
    // bytes.
    const std::size_t xs = 4 * sizeof(Imath::half);
    const std::size_t ys = xs * std::size_t(width);
    // Each channel's slice starts at its own offset in the first pixel and steps over the other
    // three.
    for (int c = 0; c < 4; ++c)
        fb.insert(names[c],
                  Imf::Slice(Imf::HALF, reinterpret_cast<char*>(data.data() + c), xs, ys));
    // encodeName gives the path in the local file-system encoding, as OpenEXR's char* constructors
    // take it.
    const QByteArray name = QFile::encodeName(path);
    if (tiled) {
        // With one level, writeTiles over the full index range writes every tile; edge tiles are
        // partial when a side is not a multiple of 64.
        header.setTileDescription(Imf::TileDescription(64, 64, Imf::ONE_LEVEL));
        Imf::TiledOutputFile out(name.constData(), header);
        out.setFrameBuffer(fb);
        out.writeTiles(0, out.numXTiles() - 1, 0, out.numYTiles() - 1);
    } else {
        Imf::OutputFile out(name.constData(), header);
        out.setFrameBuffer(fb);
        out.writePixels(height);
    }
}

} // namespace morvane::test
