// TIFF frames through libtiff: every directory reads and each strip or tile lies inside the
// file; with `pixels` every strip or tile is decoded.
#include "core/media/frame_check.h"
#include "core/media/frame_formats.h"

#include <tiffio.h>

#include <cstdio>
#include <vector>

namespace morvane::frame_formats {

namespace {

// Bounds the walk through a file's directory chain.
constexpr int MAX_DIRECTORIES = 256;
constexpr tmsize_t MAX_CHUNK_BYTES = tmsize_t(256) << 20;

// libtiff's client handle: the frame file plus libtiff's current position, which `read_some` is
// given explicitly on each read.
struct Handle {
    FrameFile* file;
    qint64 pos = 0;
};

tmsize_t read_proc(thandle_t h, void* out, tmsize_t n) {
    auto* handle = static_cast<Handle*>(h);
    // The position advances only by what was actually read. An end-of-file or failed read leaves
    // it in place.
    const qint64 got = handle->file->read_some(handle->pos, out, qint64(n));
    if (got > 0)
        handle->pos += got;
    return tmsize_t(got);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) {
    // The file is opened with "r", so libtiff never writes; any write attempt is refused with -1.
    return -1; // read only
}

toff_t seek_proc(thandle_t h, toff_t offset, int whence) {
    auto* handle = static_cast<Handle*>(h);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = handle->pos;
    else if (whence == SEEK_END)
        base = handle->file->size();
    // Measured from the start, the current position or the file's end. Example: SEEK_END with
    // offset 0 gives the file size.
    handle->pos = base + qint64(offset);
    return toff_t(handle->pos);
}

int close_proc(thandle_t) {
    return 0;
}

toff_t size_proc(thandle_t h) {
    return toff_t(static_cast<Handle*>(h)->file->size());
}

int map_proc(thandle_t, void**, toff_t*) {
    return 0; // never mapped: a file cut while mapped would end the program
}

void unmap_proc(thandle_t, void*, toff_t) {}

int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1; // handled: a damaged frame is reported by the verdict, not on the console
}

// Why the current directory is damaged; empty when it is whole.
QString check_directory(TIFF* tif, qint64 file_size, bool pixels) {
    uint32_t w = 0;
    uint32_t h = 0;
    // A directory without a width or a length cannot be checked further.
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return header_unreadable();
    if (!size_sane(w, h))
        return too_large(w, h);
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t* offsets = nullptr;
    uint64_t* sizes = nullptr;
    // Zero chunks, or a missing offset or byte-count array, leaves nothing to check against the
    // file.
    if (count == 0 ||
        !TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &sizes) ||
        !offsets || !sizes)
        return header_unreadable();
    for (uint32_t i = 0; i < count; ++i) {
        // The size is compared with the room left after the offset instead of summing the two, so
        // the test cannot wrap. Example: a 1000-byte file with a chunk at 900 of 200 bytes is
        // reported truncated at 1100. The size is capped at 2^40 for that report.
        if (offsets[i] > quint64(file_size) || sizes[i] > quint64(file_size) - offsets[i])
            return truncated(qint64(offsets[i] + std::min<quint64>(sizes[i], 1ULL << 40)),
                             file_size);
        // A non-empty chunk at offset 0 would start where the file's header starts.
        if (sizes[i] > 0 && offsets[i] == 0)
            return chunks_outside();
    }
    if (!pixels)
        return QString();
    const tmsize_t chunk = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    // A chunk of 0 bytes or above 256 MiB is refused before a buffer is made for it.
    if (chunk <= 0 || chunk > MAX_CHUNK_BYTES)
        return too_large(w, h);
    // One buffer, reused for every strip or tile. Only whether each decodes matters, not its
    // contents.
    std::vector<uchar> buf(static_cast<std::size_t>(chunk));
    for (uint32_t i = 0; i < count; ++i) {
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tif, i, buf.data(), chunk)
                                   : TIFFReadEncodedStrip(tif, i, buf.data(), chunk);
        if (got < 0)
            return pixels_undecodable();
    }
    return QString();
}

} // namespace

QString check_tiff(FrameFile& file, bool pixels) {
    Handle handle{&file};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return header_unreadable();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &quiet, nullptr);
    // Matches MAX_CHUNK_BYTES, so libtiff refuses any single allocation larger than the decode
    // buffer allowed here.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, MAX_CHUNK_BYTES);
    // The "m" in the mode turns off memory mapping, alongside map_proc's refusal.
    TIFF* tif = TIFFClientOpenExt("frame", "rm", &handle, &read_proc, &write_proc, &seek_proc,
                                  &close_proc, &size_proc, &map_proc, &unmap_proc, options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return header_unreadable();
    QString why;
    int directories = 0;
    // The first directory is read by the open itself. The loop stops at the first damaged
    // directory, after 256 directories, or when TIFFReadDirectory finds no further directory.
    // Example: a three-page file gets three checks.
    do {
        why = check_directory(tif, file.size(), pixels);
    } while (why.isEmpty() && ++directories < MAX_DIRECTORIES && TIFFReadDirectory(tif));
    TIFFClose(tif);
    return why;
}

} // namespace morvane::frame_formats
