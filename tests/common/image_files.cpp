/*
 * Writes small test frames in several image formats from one synthetic gradient, so the same frame
 * number gives comparable pixels in every format. gradient gives each channel a value in 0..1.
 * rgb8 turns that into interleaved 8-bit RGB for the DPX, PNG, JPEG and TIFF writers, while
 * write_exr samples gradient directly as half floats. Each writer returns false on failure, and
 * write_frame picks a writer from the file extension.
 */
#include "image_files.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfTileDescription.h>
#include <ImfTiledOutputFile.h>
#include <ImfTiledOutputPart.h>
#include <half.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <png.h>
#include <tiffio.h>
#include <vector>
// jpeglib.h needs FILE from <cstdio> first
#include <jpeglib.h>

namespace morvane::test_images {

namespace {

// A value in 0..1 for pixel (x, y) of channel `c` of frame `frame`.
float gradient(int x, int y, int c, long frame, int width, int height) {
    // Each frame moves the red ramp five pixels, wrapping at the width: at width 64, frame 2 gives
    // pixel x=60 the value of (60+10)%64 = 6, so 6/63.
    const long shift = frame * 5;
    // std::max keeps a one-pixel-wide or one-line-high image from dividing by zero; such a ramp is
    // 0 everywhere.
    const float fx = float((x + shift) % width) / float(std::max(1, width - 1));
    const float fy = float(y) / float(std::max(1, height - 1));
    switch (c) {
    case 0:
        return fx;
    case 1:
        return fy;
    // Blue is flat across the frame and changes with the frame number alone: frame 3 gives 111 %
    // 100 = 11, so 0.11.
    default:
        return float((frame * 37) % 100) / 100.0f;
    }
}

// Interleaved RGB rows from the top, three bytes a pixel; the + 0.5 rounds to the nearest byte, so
// 1.0 maps to 255.
std::vector<unsigned char> rgb8(long frame, int width, int height) {
    std::vector<unsigned char> px(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                px[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] =
                    (unsigned char)(gradient(x, y, c, frame, width, height) * 255.0f + 0.5f);
    return px;
}

Imf::Header exr_header(const ExrLayout& l, int part) {
    Imf::Header h(l.width, l.height);
    // The int is cast straight into OpenEXR's Compression enum, so ExrLayout's numbers must be
    // that enum's values.
    h.compression() = Imf::Compression(l.compression);
    for (const char* c : {"R", "G", "B", "A"})
        h.channels().insert(c, Imf::Channel(Imf::HALF));
    if (l.tiled)
        h.setTileDescription(Imf::TileDescription(16, 16, Imf::ONE_LEVEL));
    // Only multi-part files get a name and type for each part; the names differ by index, as
    // "part0", "part1".
    if (l.parts > 1) {
        h.setName("part" + std::to_string(part));
        h.setType(l.tiled ? Imf::TILEDIMAGE : Imf::SCANLINEIMAGE);
    }
    return h;
}

} // namespace

bool write_exr(const std::string& path, long frame, const ExrLayout& l) {
    try {
        // One interleaved RGBA buffer of half floats; alpha is always 1, and flat layouts set
        // every colour channel to 0.18.
        const std::size_t n = std::size_t(l.width) * std::size_t(l.height);
        std::vector<half> px(n * 4);
        for (int y = 0; y < l.height; ++y)
            for (int x = 0; x < l.width; ++x)
                for (int c = 0; c < 4; ++c)
                    px[(std::size_t(y) * std::size_t(l.width) + std::size_t(x)) * 4 +
                       std::size_t(c)] =
                        half(c == 3   ? 1.0f
                             : l.flat ? 0.18f
                                      : gradient(x, y, c, frame, l.width, l.height));
        Imf::FrameBuffer fb;
        const char* names[] = {"R", "G", "B", "A"};
        // Each slice starts at its channel's offset, with a pixel stride of four halves and a row
        // stride of four halves times the width, so all four channels read the one buffer.
        for (int c = 0; c < 4; ++c)
            fb.insert(names[c], Imf::Slice(Imf::HALF, reinterpret_cast<char*>(px.data() + c),
                                           sizeof(half) * 4, sizeof(half) * 4 * l.width));
        // Every part of a multi-part file gets the same pixels from the one frame buffer, through
        // a tiled or scanline part that matches the header's type.
        if (l.parts > 1) {
            std::vector<Imf::Header> headers;
            for (int p = 0; p < l.parts; ++p)
                headers.push_back(exr_header(l, p));
            Imf::MultiPartOutputFile out(path.c_str(), headers.data(), int(headers.size()));
            for (int p = 0; p < l.parts; ++p) {
                if (l.tiled) {
                    Imf::TiledOutputPart part(out, p);
                    part.setFrameBuffer(fb);
                    // Covers every tile index of level 0, which with ONE_LEVEL is the whole image.
                    part.writeTiles(0, part.numXTiles() - 1, 0, part.numYTiles() - 1);
                } else {
                    Imf::OutputPart part(out, p);
                    part.setFrameBuffer(fb);
                    part.writePixels(l.height);
                }
            }
        } else if (l.tiled) {
            Imf::TiledOutputFile out(path.c_str(), exr_header(l, 0));
            out.setFrameBuffer(fb);
            out.writeTiles(0, out.numXTiles() - 1, 0, out.numYTiles() - 1);
        } else {
            Imf::OutputFile out(path.c_str(), exr_header(l, 0));
            out.setFrameBuffer(fb);
            out.writePixels(l.height);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool write_dpx(const std::string& path, long frame, int width, int height, bool big_endian) {
    // Pixels start at byte 2048, after the zero-filled headers; each pixel takes one 32-bit word,
    // so a 64 x 36 frame is 2048 + 9216 = 11264 bytes.
    constexpr std::uint32_t OFFSET = 2048;
    const std::uint32_t size = OFFSET + std::uint32_t(width) * std::uint32_t(height) * 4;
    std::vector<unsigned char> file(size, 0);
    // Writes v in the file's chosen byte order; big-endian puts the top byte first.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + std::size_t(i)] = (unsigned char)(v >> (big_endian ? 24 - 8 * i : 8 * i));
    };
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        file[at] = (unsigned char)(big_endian ? v >> 8 : v);
        file[at + 1] = (unsigned char)(big_endian ? v : v >> 8);
    };
    // The magic goes through put32, so a little-endian file holds it byte-reversed, which is how a
    // reader tells the order.
    put32(0, 0x53445058); // "SDPX" in the file's byte order
    put32(4, OFFSET);
    std::copy_n("V2.0", 4, file.begin() + 8);
    put32(16, size);
    put32(24, 1664); // generic header
    put32(28, 384);  // industry header
    put16(768, 0);   // orientation
    put16(770, 1);   // elements
    put32(772, std::uint32_t(width));
    put32(776, std::uint32_t(height));
    file[800] = 50; // RGB
    file[801] = 2;  // linear
    file[802] = 2;
    file[803] = 10; // bits
    put16(804, 1);  // filled, method A
    put16(806, 0);  // not run-length coded
    put32(808, OFFSET);
    const std::vector<unsigned char> px = rgb8(frame, width, height);
    // Each 8-bit value times 4 becomes a 10-bit one (255 gives 1020). Red, green and blue fill
    // bits 22-31, 12-21 and 2-11, and the low two bits stay zero.
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
        const std::uint32_t r = px[i * 3] * 4u, g = px[i * 3 + 1] * 4u, b = px[i * 3 + 2] * 4u;
        put32(OFFSET + i * 4, r << 22 | g << 12 | b << 2);
    }
    // The stream's state after close reflects a failed open as well as a failed write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    out.close();
    return bool(out);
}

bool write_png(const std::string& path, long frame, int width, int height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const std::vector<unsigned char> px = rgb8(frame, width, height);
    bool ok = png && info;
    // libpng jumps back here on an error; ok then turns false and the cleanup below still runs.
    if (ok && setjmp(png_jmpbuf(png)))
        ok = false;
    else if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, px.data() + std::size_t(y) * std::size_t(width) * 3);
        png_write_end(png, nullptr);
    }
    // Runs on every path, so both structs are freed whether or not writing succeeded.
    png_destroy_write_struct(&png, &info);
    // The file is closed even when writing failed; a failed close also makes the result false.
    return std::fclose(f) == 0 && ok;
}

bool write_jpeg(const std::string& path, long frame, int width, int height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality 90, so the stored pixels differ slightly from rgb8's values once decoded.
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> px = rgb8(frame, width, height);
    // next_scanline advances with each written row, so the loop hands over one row at a time until
    // all are in.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = px.data() + std::size_t(cinfo.next_scanline) * std::size_t(width) * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

bool write_tiff(const std::string& path, long frame, int width, int height, bool tiled) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    const std::vector<unsigned char> px = rgb8(frame, width, height);
    bool ok = true;
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        std::vector<unsigned char> tile(16 * 16 * 3);
        for (int ty = 0; ty < height; ty += 16)
            for (int tx = 0; tx < width; tx += 16) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = ty; y < std::min(height, ty + 16); ++y)
                    for (int x = tx; x < std::min(width, tx + 16); ++x)
                        std::copy_n(
                            px.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3,
                            3, tile.data() + (std::size_t(y - ty) * 16 + std::size_t(x - tx)) * 3);
                // Once a write fails, ok stays false and the short-circuit skips the remaining
                // tile writes.
                ok = ok && TIFFWriteTile(tif, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0,
                                         0) >= 0;
            }
    } else {
        // Strips of 8 lines, filled by writing scanlines in order from the top.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
        std::vector<unsigned char> row(std::size_t(width) * 3);
        for (int y = 0; y < height; ++y) {
            std::copy_n(px.data() + std::size_t(y) * std::size_t(width) * 3, row.size(),
                        row.begin());
            ok = ok && TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) >= 0;
        }
    }
    TIFFClose(tif);
    return ok;
}

bool write_frame(const std::string& path, long frame) {
    // The extension is what follows the last dot, lower-cased, so "a.EXR" and "a.exr" both pick
    // the EXR writer; a path with no dot gets an empty extension.
    const std::size_t dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "exr")
        return write_exr(path, frame);
    if (ext == "dpx")
        return write_dpx(path, frame);
    if (ext == "png")
        return write_png(path, frame);
    if (ext == "jpg" || ext == "jpeg")
        return write_jpeg(path, frame);
    if (ext == "tif" || ext == "tiff")
        return write_tiff(path, frame);
    // Any other extension gets a short text line naming the frame, which still makes each frame's
    // file differ.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "sim frame " << frame << "\n";
    out.close();
    return bool(out);
}

} // namespace morvane::test_images
