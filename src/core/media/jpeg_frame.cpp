// JPEG frames through libjpeg: the header reads and the file ends with the EOI marker; with
// `pixels` every scanline is decoded, and a warning about the data (a corrupt or cut stream)
// counts as damage.
#include "core/media/frame_check.h"
#include "core/media/frame_formats.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>
#include <memory>
#include <vector>

namespace morvane::frame_formats {

namespace {

constexpr std::size_t BLOCK = 16 << 10;

struct Source {
    jpeg_source_mgr mgr;
    FrameFile* file;
    JOCTET buffer[BLOCK];
};

struct Errors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void init_source(j_decompress_ptr) {}

boolean fill_input(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    static const JOCTET EOI[2] = {0xFF, JPEG_EOI};
    const qint64 got = src->file->read_next(src->buffer, BLOCK);
    if (got <= 0) {
        // As libjpeg's own sources do: warn, then end the stream with a fake EOI.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->mgr.next_input_byte = EOI;
        src->mgr.bytes_in_buffer = 2;
        return TRUE;
    }
    src->mgr.next_input_byte = src->buffer;
    src->mgr.bytes_in_buffer = std::size_t(got);
    return TRUE;
}

void skip_input(j_decompress_ptr cinfo, long n) {
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    while (n > 0) {
        if (std::size_t(n) <= src->mgr.bytes_in_buffer) {
            src->mgr.next_input_byte += n;
            src->mgr.bytes_in_buffer -= std::size_t(n);
            return;
        }
        n -= long(src->mgr.bytes_in_buffer);
        src->mgr.bytes_in_buffer = 0;
        fill_input(cinfo);
    }
}

void term_source(j_decompress_ptr) {}

void fail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
}

void quiet(j_common_ptr, int) {
    // Warnings are counted in num_warnings and judged by the check.
}

enum class JpegResult { Good, Header, TooLarge, Pixels };

// Everything between setjmp and the jump back is plain data: no destructor is skipped.
JpegResult read_jpeg(FrameFile& file, bool pixels, Source* src, std::vector<JSAMPLE>* row,
                     qint64* w, qint64* h) {
    jpeg_decompress_struct cinfo;
    Errors err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = &fail;
    err.mgr.emit_message = &quiet;
    volatile bool header_read = false;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return header_read ? JpegResult::Pixels : JpegResult::Header;
    }
    jpeg_create_decompress(&cinfo);
    src->file = &file;
    src->mgr.init_source = &init_source;
    src->mgr.fill_input_buffer = &fill_input;
    src->mgr.skip_input_data = &skip_input;
    src->mgr.resync_to_restart = &jpeg_resync_to_restart;
    src->mgr.term_source = &term_source;
    src->mgr.bytes_in_buffer = 0;
    src->mgr.next_input_byte = nullptr;
    cinfo.src = &src->mgr;
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || err.mgr.num_warnings > 0) {
        jpeg_destroy_decompress(&cinfo);
        return JpegResult::Header;
    }
    *w = cinfo.image_width;
    *h = cinfo.image_height;
    if (!size_sane(*w, *h)) {
        jpeg_destroy_decompress(&cinfo);
        return JpegResult::TooLarge;
    }
    header_read = true;
    if (pixels) {
        jpeg_start_decompress(&cinfo);
        row->resize(std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components));
        JSAMPROW rows[1] = {row->data()};
        while (cinfo.output_scanline < cinfo.output_height)
            jpeg_read_scanlines(&cinfo, rows, 1);
        jpeg_finish_decompress(&cinfo);
        if (err.mgr.num_warnings > 0) {
            jpeg_destroy_decompress(&cinfo);
            return JpegResult::Pixels;
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return JpegResult::Good;
}

bool ends_with_eoi(FrameFile& file) {
    uchar tail[2];
    return file.size() >= 2 && file.read_at(file.size() - 2, tail, 2) && tail[0] == 0xFF &&
           tail[1] == JPEG_EOI;
}

} // namespace

QString check_jpeg(FrameFile& file, bool pixels) {
    auto src = std::make_unique<Source>();
    std::vector<JSAMPLE> row;
    qint64 w = 0;
    qint64 h = 0;
    switch (read_jpeg(file, pixels, src.get(), &row, &w, &h)) {
    case JpegResult::Header:
        return header_unreadable();
    case JpegResult::TooLarge:
        return too_large(w, h);
    case JpegResult::Pixels:
        return pixels_undecodable();
    case JpegResult::Good:
        break;
    }
    if (!ends_with_eoi(file))
        return end_marker_missing();
    return QString();
}

} // namespace morvane::frame_formats
