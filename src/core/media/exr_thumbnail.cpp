#include "core/media/exr_thumbnail.h"

#include "core/media/view_transform.h"
#include "core/platform/regular_file.h"

#include <Imath/half.h>
#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>
#include <ImfTileDescription.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane {

namespace {

// OpenEXR reads the frame through the file that open_regular_file opened.
class FileStream : public Imf::IStream {
public:
    FileStream(QFile& file, const QByteArray& name) : Imf::IStream(name.constData()), file_(file) {}
    bool read(char c[], int n) override {
        if (n < 0 || file_.read(c, n) != n)
            throw std::runtime_error("unexpected end of file");
        return !file_.atEnd();
    }
    uint64_t tellg() override { return uint64_t(file_.pos()); }
    void seekg(uint64_t pos) override {
        if (!file_.seek(qint64(pos)))
            throw std::runtime_error("seek failed");
    }

private:
    QFile& file_;
};

// Lines that one chunk of a scanline file holds, by compression.
int lines_per_chunk(const Imf::Header& header) {
    if (header.hasTileDescription())
        return std::max(1, int(header.tileDescription().ySize));
    switch (header.compression()) {
    case Imf::ZIP_COMPRESSION:
    case Imf::PXR24_COMPRESSION:
        return 16;
    case Imf::PIZ_COMPRESSION:
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION:
    case Imf::DWAA_COMPRESSION:
        return 32;
    case Imf::DWAB_COMPRESSION:
        return 256;
    default:
        return 1;
    }
}

// The channels shown as red, green and blue: R, G and B; else Y or the first full-resolution
// channel as grey. A channel the file lacks reads as 0.
std::array<std::string, 3> shown_channels(const Imf::ChannelList& channels) {
    const auto full = [&](const char* name) {
        const Imf::Channel* c = channels.findChannel(name);
        return c && c->xSampling == 1 && c->ySampling == 1;
    };
    if (full("R") || full("G") || full("B"))
        return {"R", "G", "B"};
    if (full("Y"))
        return {"Y", "Y", "Y"};
    for (auto it = channels.begin(); it != channels.end(); ++it)
        if (it.channel().xSampling == 1 && it.channel().ySampling == 1)
            return {it.name(), it.name(), it.name()};
    return {"R", "G", "B"};
}

void set_up_openexr() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The header read refuses frames past the limit before anything is allocated for them.
        Imf::Header::setMaxImageSize(THUMBNAIL_MAX_SIDE, THUMBNAIL_MAX_SIDE);
        Imf::Header::setMaxTileSize(THUMBNAIL_MAX_SIDE, THUMBNAIL_MAX_SIDE);
        if (Imf::globalThreadCount() < 2)
            Imf::setGlobalThreadCount(std::max(2, QThread::idealThreadCount()));
    });
}

// Lines decoded in one readPixels call: several chunks, so that OpenEXR's threads share them.
constexpr int STRIP_LINES = 128;

} // namespace

ThumbnailImage read_exr_thumbnail(const QString& path, int box_width, int box_height) {
    ThumbnailImage out;
    QFile file;
    const QString open_error = open_regular_file(file, path, QIODevice::ReadOnly);
    if (!open_error.isEmpty()) {
        out.error = open_error;
        return out;
    }
    set_up_openexr();
    try {
        FileStream stream(file, QFile::encodeName(path));
        Imf::InputFile in(stream);
        const Imath::Box2i dw = in.header().dataWindow();
        const long long width = (long long)(dw.max.x) - dw.min.x + 1;
        const long long height = (long long)(dw.max.y) - dw.min.y + 1;
        if (width <= 0 || height <= 0 || width > THUMBNAIL_MAX_SIDE ||
            height > THUMBNAIL_MAX_SIDE || width * height > THUMBNAIL_MAX_PIXELS) {
            out.error =
                QCoreApplication::translate("morvane::Thumbnail", "画面尺寸 %1×%2 超出可读范围")
                    .arg(QString::number(width), QString::number(height));
            return out;
        }
        const int w = int(width);
        const int h = int(height);
        fit_thumbnail(w, h, box_width, box_height, &out.width, &out.height);
        const int tw = out.width;
        const int th = out.height;
        const auto names = shown_channels(in.header().channels());
        const int chunk = lines_per_chunk(in.header());
        const int strip = std::max(chunk, (STRIP_LINES / chunk) * chunk);

        // The source line of each thumbnail row, and the columns each thumbnail column averages.
        std::vector<int> lines(static_cast<std::size_t>(th));
        for (int j = 0; j < th; ++j)
            lines[std::size_t(j)] =
                dw.min.y +
                std::min(h - 1, int((static_cast<long long>(2 * j + 1) * h) / (2LL * th)));
        std::vector<int> columns(std::size_t(tw) + 1);
        for (int i = 0; i <= tw; ++i)
            columns[std::size_t(i)] = int((static_cast<long long>(i) * w) / tw);

        out.rgb.resize(qsizetype(tw) * th * 3);
        auto* dest = reinterpret_cast<unsigned char*>(out.rgb.data());
        std::vector<Imath::half> buffer(std::size_t(w) * std::size_t(strip) * 3);
        const std::size_t xs = 3 * sizeof(Imath::half);
        const std::size_t ys = std::size_t(w) * xs;
        int j = 0;
        while (j < th) {
            // The rows whose lines lie within one strip are read together.
            const int first = lines[std::size_t(j)];
            int end = j;
            while (end < th && lines[std::size_t(end)] < first + strip)
                ++end;
            const int last = lines[std::size_t(end) - 1];
            Imf::FrameBuffer fb;
            for (int c = 0; c < 3; ++c) {
                // OpenEXR finds pixel (x, y) at base + x·xs + y·ys: the strip starts at `first`.
                char* base = reinterpret_cast<char*>(buffer.data() + c) -
                             std::ptrdiff_t(dw.min.x) * std::ptrdiff_t(xs) -
                             std::ptrdiff_t(first) * std::ptrdiff_t(ys);
                fb.insert(names[std::size_t(c)], Imf::Slice(Imf::HALF, base, xs, ys, 1, 1, 0.0));
            }
            in.setFrameBuffer(fb);
            in.readPixels(first, last);
            for (; j < end; ++j) {
                const Imath::half* row =
                    buffer.data() + std::size_t(lines[std::size_t(j)] - first) * w * 3;
                unsigned char* o = dest + std::size_t(j) * std::size_t(tw) * 3;
                for (int i = 0; i < tw; ++i) {
                    const int x0 = columns[std::size_t(i)];
                    const int x1 = std::max(x0 + 1, columns[std::size_t(i) + 1]);
                    float sum[3] = {0, 0, 0};
                    for (int x = x0; x < x1; ++x)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += float(row[std::size_t(x) * 3 + std::size_t(c)]);
                    const float n = float(x1 - x0);
                    for (int c = 0; c < 3; ++c)
                        *o++ = srgb_encode_fast(sum[c] / n);
                }
            }
        }
    } catch (const std::exception& e) {
        out = ThumbnailImage();
        out.error = QCoreApplication::translate("morvane::Thumbnail", "EXR 读取失败：%1")
                        .arg(QString::fromLocal8Bit(e.what()).left(300));
    }
    return out;
}

} // namespace morvane
