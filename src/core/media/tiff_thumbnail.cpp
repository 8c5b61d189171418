/*
 * Makes a small RGB picture from a TIFF file. libtiff reads the QFile through the callbacks here,
 * and its first error message is kept as the reason shown. The frame's size is checked against the
 * thumbnail limits. libtiff's RGBA interface then decodes bands of up to 64 full-width rows, top
 * row first. Each output row takes the source row nearest its centre, and each output pixel
 * averages the source columns it covers.
 */
#include "core/media/tiff_thumbnail.h"

#include "core/platform/regular_file.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace morvane {

namespace {

// libtiff reads through the QFile that open_regular_file opened.
tmsize_t read_proc(thandle_t h, void* buf, tmsize_t size) {
    // Reads at the QFile's current position, which seek_proc moves.
    return tmsize_t(static_cast<QFile*>(h)->read(static_cast<char*>(buf), qint64(size)));
}
tmsize_t write_proc(thandle_t, void*, tmsize_t) {
    return 0; // read only
}
toff_t seek_proc(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<QFile*>(h);
    qint64 pos = qint64(off);
    if (whence == SEEK_CUR)
        pos += f->pos();
    else if (whence == SEEK_END)
        pos += f->size();
    // A seek the QFile refuses is reported to libtiff as -1.
    return f->seek(pos) ? toff_t(pos) : toff_t(-1);
}
int close_proc(thandle_t) {
    return 0; // the QFile closes itself
}
toff_t size_proc(thandle_t h) {
    return toff_t(static_cast<QFile*>(h)->size());
}

// libtiff's messages: the first error is kept as the reason, warnings are dropped.
int on_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* reason = static_cast<QString*>(user);
    // Only the first error is formatted; later ones leave the reason as it is.
    if (reason->isEmpty()) {
        char buf[512];
        // vsnprintf cuts the message to 511 characters and always ends it with a terminator.
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        *reason = QString::fromLocal8Bit(buf);
    }
    return 1;
}
int on_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Rows decoded in one call.
constexpr int BAND_ROWS = 64;

} // namespace

ThumbnailImage read_tiff_thumbnail(const QString& path, int box_width, int box_height) {
    ThumbnailImage out;
    QFile file;
    if (const QString why = open_regular_file(file, path, QIODevice::ReadOnly); !why.isEmpty()) {
        out.error = why;
        return out;
    }
    QString reason;
    // Builds a fresh result carrying only the error. libtiff's own message, cut to 300 characters,
    // is preferred over the fallback text.
    const auto fail = [&](const QString& fallback) {
        ThumbnailImage r;
        r.error = QCoreApplication::translate("morvane::Thumbnail", "TIFF 读取失败：%1")
                      .arg(reason.isEmpty() ? fallback : reason.left(300));
        return r;
    };
    // The options and the TIFF are freed on every return. `tif` is declared after `file`, so it is
    // closed before the QFile it reads from.
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                         TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &reason);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(256) << 20);
    const QByteArray name = QFile::encodeName(path);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(
        TIFFClientOpenExt(name.constData(), "rm", &file, read_proc, write_proc, seek_proc,
                          close_proc, size_proc, nullptr, nullptr, options.get()),
        TIFFClose);
    if (!tif)
        return fail(QCoreApplication::translate("morvane::Thumbnail", "无法打开"));
    uint32_t width = 0;
    uint32_t height = 0;
    // A missing tag leaves the value at 0, which the size test below rejects.
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    // The product is taken in long long so it cannot wrap. Example: 20000 × 20000 = 400,000,000 is
    // over 2^28 and refused, although each side is under 32768.
    if (width == 0 || height == 0 || width > uint32_t(THUMBNAIL_MAX_SIDE) ||
        height > uint32_t(THUMBNAIL_MAX_SIDE) || (long long)(width)*height > THUMBNAIL_MAX_PIXELS) {
        out.error = QCoreApplication::translate("morvane::Thumbnail", "画面尺寸 %1×%2 超出可读范围")
                        .arg(QString::number(width), QString::number(height));
        return out;
    }
    // Sized for libtiff's message buffer; it is empty unless libtiff writes a reason into it.
    char message[1024] = {};
    TIFFRGBAImage img;
    if (!TIFFRGBAImageOK(tif.get(), message) || !TIFFRGBAImageBegin(&img, tif.get(), 0, message)) {
        reason = QString::fromLocal8Bit(message);
        return fail(QCoreApplication::translate("morvane::Thumbnail", "不支持的格式"));
    }
    // Rows then come top row first, whatever orientation the file records.
    img.req_orientation = ORIENTATION_TOPLEFT;
    const int w = int(width);
    const int h = int(height);
    fit_thumbnail(w, h, box_width, box_height, &out.width, &out.height);
    const int tw = out.width;
    const int th = out.height;
    out.rgb.resize(qsizetype(tw) * th * 3);
    auto* dest = reinterpret_cast<unsigned char*>(out.rgb.data());
    // Room for BAND_ROWS full-width rows of packed RGBA.
    std::vector<uint32_t> band(std::size_t(w) * BAND_ROWS);
    int loaded_first = -1;
    int loaded_rows = 0;
    bool ok = true;
    for (int j = 0; j < th && ok; ++j) {
        // The source row nearest the centre of output row j. Example: h = 1000 and th = 100 give
        // rows 5, 15, 25 and so on.
        const int y = std::min(h - 1, int((static_cast<long long>(2 * j + 1) * h) / (2LL * th)));
        // y never decreases, so a new band is decoded only when y passes the loaded one. The band
        // starts at y and runs up to 64 rows, or to the bottom of the image.
        if (loaded_first < 0 || y >= loaded_first + loaded_rows) {
            loaded_first = y;
            loaded_rows = std::min(BAND_ROWS, h - y);
            img.row_offset = y;
            img.col_offset = 0;
            ok = TIFFRGBAImageGet(&img, band.data(), width, uint32_t(loaded_rows)) != 0;
            if (!ok)
                break;
        }
        const uint32_t* row = band.data() + std::size_t(y - loaded_first) * std::size_t(w);
        unsigned char* o = dest + std::size_t(j) * std::size_t(tw) * 3;
        for (int i = 0; i < tw; ++i) {
            // Output column i covers source columns x0 to x1. Example: w = 1000 and tw = 100 give
            // 0–10, then 10–20. x1 is at least x0 + 1, so every output pixel averages at least one
            // column.
            const int x0 = int((static_cast<long long>(i) * w) / tw);
            const int x1 = std::max(x0 + 1, int((static_cast<long long>(i + 1) * w) / tw));
            unsigned sum[3] = {0, 0, 0};
            for (int x = x0; x < x1; ++x) {
                sum[0] += TIFFGetR(row[x]);
                sum[1] += TIFFGetG(row[x]);
                sum[2] += TIFFGetB(row[x]);
            }
            const unsigned n = unsigned(x1 - x0);
            for (unsigned s : sum)
                *o++ = static_cast<unsigned char>((s + n / 2) / n);
        }
    }
    // Ended whether or not every band decoded. On failure the partly filled picture is dropped and
    // only the error is returned.
    TIFFRGBAImageEnd(&img);
    if (!ok)
        return fail(QCoreApplication::translate("morvane::Thumbnail", "数据不完整"));
    return out;
}

} // namespace morvane
