// PNG frames through libpng: the header reads and the file ends with the IEND chunk; with
// `pixels` every row is decoded and the chunks after the image read.
#include "core/media/frame_check.h"
#include "core/media/frame_formats.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace morvane::frame_formats {

namespace {

// libpng's read callback: each call takes exactly `n` bytes in order from the FrameFile. A short
// read raises png_error, which goes through `fail` and back to the setjmp in read_png.
void read_data(png_structp png, png_bytep out, png_size_t n) {
    auto* file = static_cast<FrameFile*>(png_get_io_ptr(png));
    if (file->read_next(out, qint64(n)) != qint64(n))
        png_error(png, "unexpected end of file");
}

void quiet(png_structp, png_const_charp) {
    // A damaged frame is reported by the verdict, not on the console.
}

// libpng's error handler must not return to it, so it jumps straight back to the setjmp point.
void fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Checked separately, at the file's end through read_at: the file's last 12 bytes must equal the
// table. Bytes after the end chunk or a file under 12 bytes fail.
bool ends_with_iend(FrameFile& file) {
    static const uchar IEND[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    uchar tail[12];
    return file.size() >= 12 && file.read_at(file.size() - 12, tail, 12) &&
           std::memcmp(tail, IEND, 12) == 0;
}

enum class PngResult { Good, Header, TooLarge, Pixels };

// Everything between setjmp and the jump back is plain data: no destructor is skipped.
PngResult read_png(FrameFile& file, bool pixels, std::vector<png_byte>* row, png_uint_32* w,
                   png_uint_32* h) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &fail, &quiet);
    if (!png)
        return PngResult::Header;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PngResult::Header;
    }
    // volatile, so a value set after setjmp is still reliable after the jump back. It tells a
    // header failure from a pixel failure.
    volatile bool header_read = false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return header_read ? PngResult::Pixels : PngResult::Header;
    }
    // These limits make png_read_info itself reject larger sides. size_sane then applies the
    // project's own bound.
    png_set_user_limits(png, png_uint_32(MAX_FRAME_SIDE), png_uint_32(MAX_FRAME_SIDE));
    png_set_read_fn(png, &file, &read_data);
    png_read_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    if (!size_sane(*w, *h)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngResult::TooLarge;
    }
    header_read = true;
    if (pixels) {
        // Returns the number of passes libpng needs for this image's interlacing. Every pass reads
        // all rows into the same buffer, whose contents are not kept.
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        // The row length is known only after png_read_update_info. The buffer belongs to the
        // caller, so a jump back skips no destructor.
        row->resize(png_get_rowbytes(png, info));
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < *h; ++y)
                png_read_row(png, row->data(), nullptr);
        }
        // Reads and checks the chunks that follow the image data.
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return PngResult::Good;
}

} // namespace

QString check_png(FrameFile& file, bool pixels) {
    std::vector<png_byte> row;
    png_uint_32 w = 0;
    png_uint_32 h = 0;
    switch (read_png(file, pixels, &row, &w, &h)) {
    case PngResult::Header:
        return header_unreadable();
    case PngResult::TooLarge:
        return too_large(w, h);
    case PngResult::Pixels:
        return pixels_undecodable();
    case PngResult::Good:
        break;
    }
    // Reached only when libpng read everything that was asked of it.
    if (!ends_with_iend(file))
        return end_marker_missing();
    return QString();
}

} // namespace morvane::frame_formats
