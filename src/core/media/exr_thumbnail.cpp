#include "core/media/exr_thumbnail.h"

#include "core/media/view_transform.h"
#include "core/platform/regular_file.h"
#include "core/platform/thread_priority.h"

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
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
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
    });
}

// What one decoding thread needs to know: the rows it makes and where their pixels go.
struct Plan {
    Imath::Box2i window;
    std::array<std::string, 3> names;
    int chunk = 1;            // lines per chunk
    std::vector<int> lines;   // the source line of each thumbnail row, absolute
    std::vector<int> columns; // thumbnail column i averages columns[i] .. columns[i + 1] - 1
    int width = 0;            // of the thumbnail
    unsigned char* dest = nullptr;
};

// Makes thumbnail rows `first` to `end` - 1 from `in`: each chunk that holds their lines is
// read once, only the lines between the first and the last needed.
void decode_rows(Imf::InputFile& in, const Plan& plan, int first, int end) {
    const int w = plan.window.max.x - plan.window.min.x + 1;
    std::vector<Imath::half> buffer(std::size_t(w) * std::size_t(plan.chunk) * 3);
    const std::size_t xs = 3 * sizeof(Imath::half);
    const std::size_t ys = std::size_t(w) * xs;
    const int top = plan.window.min.y;
    int j = first;
    while (j < end) {
        const int lo = plan.lines[std::size_t(j)];
        const int chunk_of = (lo - top) / plan.chunk;
        int stop = j;
        while (stop < end && (plan.lines[std::size_t(stop)] - top) / plan.chunk == chunk_of)
            ++stop;
        const int hi = plan.lines[std::size_t(stop) - 1];
        Imf::FrameBuffer fb;
        for (int c = 0; c < 3; ++c) {
            // OpenEXR finds pixel (x, y) at base + x·xs + y·ys: the buffer starts at line `lo`.
            char* base = reinterpret_cast<char*>(buffer.data() + c) -
                         std::ptrdiff_t(plan.window.min.x) * std::ptrdiff_t(xs) -
                         std::ptrdiff_t(lo) * std::ptrdiff_t(ys);
            fb.insert(plan.names[std::size_t(c)], Imf::Slice(Imf::HALF, base, xs, ys, 1, 1, 0.0));
        }
        in.setFrameBuffer(fb);
        in.readPixels(lo, hi);
        for (; j < stop; ++j) {
            const Imath::half* row =
                buffer.data() + std::size_t(plan.lines[std::size_t(j)] - lo) * std::size_t(w) * 3;
            unsigned char* o = plan.dest + std::size_t(j) * std::size_t(plan.width) * 3;
            for (int i = 0; i < plan.width; ++i) {
                const int x0 = plan.columns[std::size_t(i)];
                const int x1 = std::max(x0 + 1, plan.columns[std::size_t(i) + 1]);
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
}

// The source line of each of `rows` thumbnail rows of a frame of `height` lines in chunks of
// `chunk`, relative to its top: the nearest line; when there are more rows than half the chunks
// and a chunk is at most two rows tall, from half of the chunks, evenly spread (a row then takes
// the nearest line of a chunk that is read, less than a chunk away).
std::vector<int> source_lines(int height, int chunk, int rows) {
    std::vector<int> lines(static_cast<std::size_t>(rows));
    for (int j = 0; j < rows; ++j)
        lines[std::size_t(j)] =
            std::min(height - 1, int((static_cast<long long>(2 * j + 1) * height) / (2LL * rows)));
    const int chunks = (height + chunk - 1) / chunk;
    const int budget = std::max(1, chunks / 2);
    // With at most one chunk per row, or chunks taller than two rows (tiles, DWAB), every
    // chunk a row needs is read.
    if (rows <= budget || static_cast<long long>(chunk) * rows > 2LL * height)
        return lines;
    const auto selected = [&](int k) {
        return int((static_cast<long long>(2 * k + 1) * chunks) / (2LL * budget));
    };
    for (int& y : lines) {
        const int k =
            std::clamp(int((static_cast<long long>(y / chunk) * budget) / chunks), 0, budget - 1);
        int best_line = y;
        int best_distance = -1;
        for (int n = std::max(0, k - 1); n <= std::min(budget - 1, k + 1); ++n) {
            const int a = selected(n) * chunk;
            const int b = std::min(height - 1, a + chunk - 1);
            const int near = std::clamp(y, a, b);
            if (best_distance < 0 || std::abs(near - y) < best_distance) {
                best_distance = std::abs(near - y);
                best_line = near;
            }
        }
        y = best_line;
    }
    return lines;
}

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
        // The rows are shared between two readers of our own: each reads its chunks in turn.
        Imf::InputFile in(stream, 0);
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
        Plan plan;
        plan.window = dw;
        plan.names = shown_channels(in.header().channels());
        plan.chunk = lines_per_chunk(in.header());
        plan.lines = source_lines(h, plan.chunk, th);
        for (int& y : plan.lines)
            y += dw.min.y;
        plan.columns.resize(std::size_t(tw) + 1);
        for (int i = 0; i <= tw; ++i)
            plan.columns[std::size_t(i)] = int((static_cast<long long>(i) * w) / tw);
        out.rgb.resize(qsizetype(tw) * th * 3);
        plan.width = tw;
        plan.dest = reinterpret_cast<unsigned char*>(out.rgb.data());

        // Two threads, each with a reader of its own, make one half of the rows each.
        const int half_rows = th >= 16 && QThread::idealThreadCount() > 1 ? th / 2 : th;
        std::string second_error;
        std::thread second;
        if (half_rows < th) {
            second = std::thread([&] {
                // A helper of background work, as the thread that asked for the thumbnail is.
                lower_this_thread_priority();
                try {
                    QFile other;
                    if (const QString why = open_regular_file(other, path, QIODevice::ReadOnly);
                        !why.isEmpty()) {
                        second_error = why.toStdString();
                        return;
                    }
                    FileStream other_stream(other, QFile::encodeName(path));
                    Imf::InputFile other_in(other_stream, 0);
                    decode_rows(other_in, plan, half_rows, th);
                } catch (const std::exception& e) {
                    second_error = e.what();
                }
            });
        }
        try {
            decode_rows(in, plan, 0, half_rows);
        } catch (...) {
            if (second.joinable())
                second.join();
            throw;
        }
        if (second.joinable())
            second.join();
        if (!second_error.empty())
            throw std::runtime_error(second_error);
    } catch (const std::exception& e) {
        out = ThumbnailImage();
        out.error = QCoreApplication::translate("morvane::Thumbnail", "EXR 读取失败：%1")
                        .arg(QString::fromLocal8Bit(e.what()).left(300));
    }
    return out;
}

} // namespace morvane
