// DPX frames, read by hand: the image data its header announces must fit in the file.
#include "core/media/frame_formats.h"

#include <algorithm>

namespace morvane::frame_formats {

namespace {

constexpr qint64 HEADER_BYTES = 2048; // file, image and orientation headers up to the first
                                      // element's description
constexpr quint32 UNDEFINED = 0xFFFFFFFF;

// Components per pixel of a DPX image element descriptor; 0 when the check does not know it.
int components(int descriptor) {
    switch (descriptor) {
    case 1: // red
    case 2: // green
    case 3: // blue
    case 4: // alpha
    case 6: // luma
    case 7: // colour difference
    case 8: // depth
        return 1;
    case 100: // CbYCrY 4:2:2, two components a pixel on average
        return 2;
    case 50:  // RGB
    case 101: // CbYCr 4:4:4
        return 3;
    case 51:  // RGBA
    case 52:  // ABGR
    case 102: // CbYACrYA 4:2:2:4
    case 103: // CbYCrA 4:4:4:4
        return descriptor == 102 ? 3 : 4;
    default:
        return 0;
    }
}

// Bytes of one line of `values` samples at `bits` bits with `packing` (0 packed into 32-bit
// words, 1 or 2 filled: each word holds whole samples).
qint64 line_bytes(qint64 values, int bits, int packing) {
    if (bits == 10 && packing != 0)
        return (values + 2) / 3 * 4; // three 10-bit samples a 32-bit word
    if (bits == 12 && packing != 0)
        return values * 2; // each 12-bit sample in 16 bits
    if (bits == 1 || bits == 10 || bits == 12)
        return (values * bits + 31) / 32 * 4; // packed into 32-bit words
    return values * bits / 8;
}

} // namespace

QString check_dpx(FrameFile& file) {
    uchar h[HEADER_BYTES];
    if (file.size() < 1664 || !file.read_at(0, h, std::min<qint64>(file.size(), HEADER_BYTES)))
        return header_unreadable();
    bool big = false;
    if (h[0] == 'S' && h[1] == 'D' && h[2] == 'P' && h[3] == 'X')
        big = true;
    else if (!(h[0] == 'X' && h[1] == 'P' && h[2] == 'D' && h[3] == 'S'))
        return header_unreadable();
    auto u32 = [&](int at) {
        const uchar* p = h + at;
        return big ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                   : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    };
    auto u16 = [&](int at) {
        const uchar* p = h + at;
        return big ? int(p[0]) << 8 | p[1] : int(p[1]) << 8 | p[0];
    };
    const qint64 image_offset = u32(4);
    const quint32 declared_size = u32(16);
    const qint64 width = u32(772);
    const qint64 height = u32(776);
    const int elements = u16(770);
    if (elements < 1 || elements > 8 || width == UNDEFINED || height == UNDEFINED)
        return header_unreadable();
    if (!size_sane(width, height))
        return too_large(width, height);
    if (declared_size != UNDEFINED && declared_size != 0 && qint64(declared_size) > file.size())
        return truncated(declared_size, file.size());

    // The first element holds the picture; its data must fit in the file and in the size the
    // header declares.
    const int descriptor = h[800];
    const int bits = h[803];
    const int packing = u16(804);
    const int encoding = u16(806);
    quint32 data_offset = u32(808);
    if (data_offset == UNDEFINED || data_offset == 0)
        data_offset = quint32(image_offset);
    const quint32 eol = u32(812) == UNDEFINED ? 0 : u32(812);
    if (data_offset < 768 || qint64(data_offset) >= file.size())
        return truncated(qint64(data_offset) + 1, file.size());
    const int comps = components(descriptor);
    if (encoding != 0 || comps == 0)
        return QString(); // run-length coded or an unusual layout: the size rules above hold
    if (bits != 1 && bits != 8 && bits != 10 && bits != 12 && bits != 16 && bits != 32 &&
        bits != 64)
        return header_unreadable();
    const qint64 stride = line_bytes(width * comps, bits, packing) + (eol > 1 << 20 ? 0 : eol);
    const qint64 needed = qint64(data_offset) + stride * height;
    if (needed > file.size())
        return truncated(needed, file.size());
    if (declared_size != UNDEFINED && declared_size != 0 && needed > qint64(declared_size))
        return truncated(needed, declared_size);
    return QString();
}

} // namespace morvane::frame_formats
