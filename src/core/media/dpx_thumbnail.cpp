/*
 * Makes a small RGB preview of a DPX frame by reading only the image rows it needs. The header's
 * fields are read in the byte order its magic gives; the frame's size, layout and data extent are
 * checked before anything is allocated. `fit_thumbnail` sets the output size; for each output row,
 * the source row nearest its centre is read and turned into 8-bit values. Those values are then
 * box-averaged across columns. Every failure returns a `ThumbnailImage` that carries only a
 * translated error.
 */
#include "core/media/dpx_thumbnail.h"

#include "core/platform/regular_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

namespace morvane {

namespace {

constexpr qint64 HEADER_BYTES = 2048; // the generic and industry headers

} // namespace

ThumbnailImage read_dpx_thumbnail(const QString& path, int box_width, int box_height) {
    ThumbnailImage out;
    QFile file;
    if (const QString why = open_regular_file(file, path, QIODevice::ReadOnly); !why.isEmpty()) {
        out.error = why;
        return out;
    }
    // Each failure returns a fresh image, so no partly filled `out` escapes.
    const auto fail = [](const QString& why) {
        ThumbnailImage r;
        r.error = QCoreApplication::translate("morvane::Thumbnail", "DPX 读取失败：%1").arg(why);
        return r;
    };
    const QByteArray header = file.read(HEADER_BYTES);
    // The last field read ends at byte 812, so 820 bytes cover every field used below.
    if (header.size() < 820)
        return fail(QCoreApplication::translate("morvane::Thumbnail", "文件头不完整"));
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    bool big = false;
    // "SDPX" means big-endian fields and "XPDS" little-endian; any other start is refused.
    if (std::memcmp(h, "SDPX", 4) == 0)
        big = true;
    else if (std::memcmp(h, "XPDS", 4) != 0)
        return fail(QCoreApplication::translate("morvane::Thumbnail", "不是 DPX 文件"));
    const auto u32 = [&](int at) {
        return big ? qFromBigEndian<quint32>(h + at) : qFromLittleEndian<quint32>(h + at);
    };
    const auto u16 = [&](int at) {
        return big ? qFromBigEndian<quint16>(h + at) : qFromLittleEndian<quint16>(h + at);
    };
    const quint32 width = u32(772);
    const quint32 height = u32(776);
    const int descriptor = h[800];
    const int bits = h[803];
    const int packing = u16(804);
    const int encoding = u16(806);
    quint32 offset = u32(808);
    // A data offset of 0 or all ones is undefined; the header's image offset at byte 4 is used
    // instead.
    if (offset == 0 || offset == 0xffffffffu)
        offset = u32(4);
    // The 64-bit product keeps width × height from overflowing 32 bits before it is compared.
    if (width == 0 || height == 0 || width > quint32(THUMBNAIL_MAX_SIDE) ||
        height > quint32(THUMBNAIL_MAX_SIDE) || (long long)(width)*height > THUMBNAIL_MAX_PIXELS)
        return fail(QCoreApplication::translate("morvane::Thumbnail", "画面尺寸 %1×%2 超出可读范围")
                        .arg(QString::number(width), QString::number(height)));
    const int components = descriptor == 50 ? 3 : descriptor == 51 ? 4 : descriptor == 6 ? 1 : 0;
    // Only filled 10-bit (packing 1 or 2) is read; packed 10-bit, packing 0, is refused.
    const bool ten = bits == 10 && (packing == 1 || packing == 2);
    if (components == 0 || encoding != 0 || !(bits == 8 || bits == 16 || ten))
        return fail(QCoreApplication::translate(
                        "morvane::Thumbnail", "不支持的格式（描述符 %1，%2 位，打包 %3，编码 %4）")
                        .arg(QString::number(descriptor), QString::number(bits),
                             QString::number(packing), QString::number(encoding)));
    const qint64 values = qint64(width) * components;
    // For 2048 RGB pixels at 10 bits, values = 6144 and (6144 + 2) / 3 * 4 = 8192 bytes; at 16
    // bits it would be 12288.
    const qint64 line_bytes = ten ? (values + 2) / 3 * 4 : values * (bits / 8);
    // The whole image region must fit, though only some rows are read, so a cut-off frame is
    // refused before any seek.
    if (qint64(offset) + line_bytes * qint64(height) > file.size())
        return fail(
            QCoreApplication::translate("morvane::Thumbnail", "数据不完整：图像数据超出文件末尾"));

    const int w = int(width);
    const int ht = int(height);
    fit_thumbnail(w, ht, box_width, box_height, &out.width, &out.height);
    const int tw = out.width;
    const int th = out.height;
    // Three bytes a pixel whatever the source; alpha is never copied.
    out.rgb.resize(qsizetype(tw) * th * 3);
    auto* dest = reinterpret_cast<unsigned char*>(out.rgb.data());
    QByteArray line(line_bytes, Qt::Uninitialized);
    std::vector<unsigned> row(static_cast<std::size_t>(values));
    for (int j = 0; j < th; ++j) {
        const int y = std::min(ht - 1, int((static_cast<long long>(2 * j + 1) * ht) / (2LL * th)));
        if (!file.seek(qint64(offset) + line_bytes * y) ||
            file.read(line.data(), line_bytes) != line_bytes)
            return fail(QCoreApplication::translate("morvane::Thumbnail", "读取中断"));
        const auto* p = reinterpret_cast<const uchar*>(line.constData());
        // Every component as an 8-bit value, as stored.
        for (qint64 k = 0; k < values; ++k) {
            unsigned v = 0;
            if (bits == 8) {
                v = p[k];
            } else if (bits == 16) {
                // A 16-bit sample keeps only its high byte.
                v = (big ? qFromBigEndian<quint16>(p + 2 * k)
                         : qFromLittleEndian<quint16>(p + 2 * k)) >>
                    8;
            } else {
                // Three samples share a word: sample 4 is in word 1 at slot 1, shifted by 12 with
                // packing 1 or by 10 with packing 2; dropping 2 more bits leaves 8.
                const quint32 word = big ? qFromBigEndian<quint32>(p + (k / 3) * 4)
                                         : qFromLittleEndian<quint32>(p + (k / 3) * 4);
                const int shift = (packing == 1 ? 22 : 20) - int(k % 3) * 10;
                v = ((word >> shift) & 0x3ffu) >> 2;
            }
            row[std::size_t(k)] = v;
        }
        unsigned char* o = dest + std::size_t(j) * std::size_t(tw) * 3;
        for (int i = 0; i < tw; ++i) {
            const int x0 = int((static_cast<long long>(i) * w) / tw);
            // Each output column averages source columns [x0, x1), at least one wide: for w 2048
            // and tw 256, column 0 averages 0 to 7.
            const int x1 = std::max(x0 + 1, int((static_cast<long long>(i + 1) * w) / tw));
            for (int c = 0; c < 3; ++c) {
                // Luma feeds all three channels from component 0, giving grey; RGB and RGBA take
                // components 0 to 2.
                const int source = components == 1 ? 0 : c;
                unsigned sum = 0;
                for (int x = x0; x < x1; ++x)
                    sum += row[std::size_t(x) * std::size_t(components) + std::size_t(source)];
                const unsigned n = unsigned(x1 - x0);
                *o++ = static_cast<unsigned char>((sum + n / 2) / n);
            }
        }
    }
    return out;
}

} // namespace morvane
