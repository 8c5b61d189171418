// EXR frames: the header through OpenEXR's core library, then the chunk table read directly in
// small pieces, and with `pixels` every part decoded through OpenEXR's readPixels.
#include "core/media/frame_check.h"
#include "core/media/frame_formats.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputPart.h>
#include <ImfMultiPartInputFile.h>
#include <ImfPartType.h>
#include <openexr.h>

#include <Iex.h>
#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace morvane::frame_formats {

namespace {

constexpr quint32 EXR_MAGIC = 20000630;
constexpr quint32 FLAG_TILED = 0x200;
constexpr quint32 FLAG_MULTIPART = 0x1000;
// The headers of a frame stay far below this; a longer run of attributes is refused.
constexpr qint64 MAX_HEADER_BYTES = 16 << 20;
constexpr qint64 FIRST_READ = 16 << 10;
constexpr int TABLE_BLOCK = 1024; // chunk offsets read at a time

quint32 le32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint64 le64(const uchar* p) {
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}

// The start of the file, read once and grown on demand, so that OpenEXR's header parse and the
// walk to the chunk table cost one read between them for a usual frame.
struct HeadBuffer {
    FrameFile* file = nullptr;
    QByteArray bytes;
    bool failed = false;

    // Makes the first `end` bytes (at most the file's size) available; false past the file.
    bool cover(qint64 end) {
        if (end <= bytes.size())
            return true;
        if (end > file->size() || end > MAX_HEADER_BYTES)
            return false;
        const qint64 want = std::min(file->size(), std::max(end, qint64(bytes.size()) * 2));
        const qint64 have = bytes.size();
        bytes.resize(want);
        if (!file->read_at(have, bytes.data() + have, want - have)) {
            bytes.resize(have);
            failed = true;
            return false;
        }
        return true;
    }
};

int64_t read_fn(exr_const_context_t, void* user, void* buffer, uint64_t size, uint64_t offset,
                exr_stream_error_func_ptr_t) {
    auto* head = static_cast<HeadBuffer*>(user);
    if (offset + size <= quint64(head->bytes.size())) {
        std::memcpy(buffer, head->bytes.constData() + offset, size);
        return int64_t(size);
    }
    return head->file->read_some(qint64(offset), buffer, qint64(size));
}

int64_t size_fn(exr_const_context_t, void* user) {
    return static_cast<HeadBuffer*>(user)->file->size();
}

void quiet_errors(exr_const_context_t, exr_result_t, const char*) {
    // A damaged frame is reported by the verdict, not on the console.
}

// Where the chunk tables start: past every header, walked attribute by attribute.
qint64 chunk_table_start(HeadBuffer& head, bool multipart) {
    qint64 pos = 8;
    auto read_name = [&](qint64* at) -> qint64 { // the name's length, or -1
        for (qint64 i = *at;; ++i) {
            if (i - *at > 256 || !head.cover(i + 1))
                return -1;
            if (head.bytes[i] == 0) {
                const qint64 n = i - *at;
                *at = i + 1;
                return n;
            }
        }
    };
    for (;;) {
        // One header: attributes up to an empty name.
        for (;;) {
            const qint64 name = read_name(&pos);
            if (name < 0)
                return -1;
            if (name == 0)
                break;
            if (read_name(&pos) <= 0 || !head.cover(pos + 4))
                return -1;
            const qint64 size =
                qint32(le32(reinterpret_cast<const uchar*>(head.bytes.constData()) + pos));
            if (size < 0)
                return -1;
            pos += 4 + size;
            if (!head.cover(pos))
                return -1;
        }
        if (!multipart)
            return pos;
        if (!head.cover(pos + 1))
            return -1;
        if (head.bytes[pos] == 0)
            return pos + 1; // an empty header closes the list
    }
}

// The size of the data that follows a chunk's offset, from its leader; -1 when it does not read.
qint64 chunk_extent(FrameFile& file, qint64 offset, exr_storage_t storage, bool multipart) {
    uchar leader[48];
    const qint64 prefix = multipart ? 4 : 0;
    qint64 coords = 4;
    if (storage == EXR_STORAGE_TILED || storage == EXR_STORAGE_DEEP_TILED)
        coords = 16;
    const bool deep = storage == EXR_STORAGE_DEEP_SCANLINE || storage == EXR_STORAGE_DEEP_TILED;
    const qint64 sizes = deep ? 24 : 4;
    const qint64 n = prefix + coords + sizes;
    if (!file.read_at(offset, leader, n))
        return -1;
    const uchar* s = leader + prefix + coords;
    if (!deep) {
        const qint32 packed = qint32(le32(s));
        return packed < 0 ? -1 : n + packed;
    }
    const quint64 table = le64(s);
    const quint64 packed = le64(s + 8);
    if (table > quint64(file.size()) || packed > quint64(file.size()))
        return -1;
    return n + qint64(table) + qint64(packed);
}

// An OpenEXR stream over the frame file, for the pixel decode.
class FrameStream : public Imf::IStream {
public:
    explicit FrameStream(FrameFile& file) : Imf::IStream("frame"), file_(file) {}

    bool read(char c[], int n) override {
        if (n < 0 || !file_.read_at(qint64(pos_), c, n))
            throw Iex::InputExc("Unexpected end of file.");
        pos_ += quint64(n);
        return pos_ < quint64(file_.size());
    }
    uint64_t tellg() override { return pos_; }
    void seekg(uint64_t pos) override { pos_ = pos; }

private:
    FrameFile& file_;
    uint64_t pos_ = 0;
};

// Decodes every pixel of every flat part, a scanline at a time into one row per channel.
bool decode_pixels(FrameFile& file) {
    try {
        FrameStream stream(file);
        Imf::MultiPartInputFile in(stream, 1);
        for (int p = 0; p < in.parts(); ++p) {
            const Imf::Header& h = in.header(p);
            if (h.hasType() && (h.type() == Imf::DEEPSCANLINE || h.type() == Imf::DEEPTILE))
                continue; // deep samples have no flat pixels to decode
            Imf::InputPart part(in, p);
            const Imath::Box2i dw = h.dataWindow();
            const qint64 width = qint64(dw.max.x) - dw.min.x + 1;
            if (!size_sane(width, qint64(dw.max.y) - dw.min.y + 1))
                return false;
            std::vector<std::vector<float>> rows;
            Imf::FrameBuffer fb;
            for (auto c = h.channels().begin(); c != h.channels().end(); ++c) {
                rows.emplace_back(std::size_t(width) + 1);
                const Imf::Channel& ch = c.channel();
                // A y stride of zero sends every scanline to the same row.
                char* base = reinterpret_cast<char*>(rows.back().data()) -
                             (dw.min.x / std::max(1, ch.xSampling)) * qint64(sizeof(float));
                fb.insert(c.name(), Imf::Slice(Imf::FLOAT, base, sizeof(float), 0, ch.xSampling,
                                               ch.ySampling));
            }
            part.setFrameBuffer(fb);
            part.readPixels(dw.min.y, dw.max.y);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

QString check_exr(FrameFile& file, bool pixels) {
    HeadBuffer head;
    head.file = &file;
    if (!head.cover(std::min(file.size(), FIRST_READ)) || head.bytes.size() < 8)
        return header_unreadable();
    const auto* start = reinterpret_cast<const uchar*>(head.bytes.constData());
    if (le32(start) != EXR_MAGIC)
        return header_unreadable();
    const quint32 flags = le32(start + 4);
    const bool multipart = flags & FLAG_MULTIPART;

    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = &quiet_errors;
    init.user_data = &head;
    init.read_fn = &read_fn;
    init.size_fn = &size_fn;
    init.max_image_width = int(MAX_FRAME_SIDE);
    init.max_image_height = int(MAX_FRAME_SIDE);
    exr_context_t ctx = nullptr;
    if (exr_start_read(&ctx, "frame", &init) != EXR_ERR_SUCCESS) {
        exr_finish(&ctx);
        return header_unreadable();
    }
    struct Part {
        exr_storage_t storage = EXR_STORAGE_SCANLINE;
        qint64 chunks = 0;
    };
    std::vector<Part> parts;
    QString why;
    int count = 0;
    if (exr_get_count(ctx, &count) != EXR_ERR_SUCCESS || count <= 0 || (!multipart && count != 1))
        why = header_unreadable();
    for (int p = 0; why.isEmpty() && p < count; ++p) {
        Part part;
        exr_attr_box2i_t dw;
        int32_t chunks = 0;
        if (exr_get_storage(ctx, p, &part.storage) != EXR_ERR_SUCCESS ||
            exr_get_data_window(ctx, p, &dw) != EXR_ERR_SUCCESS) {
            why = header_unreadable();
            break;
        }
        const qint64 w = qint64(dw.max.x) - dw.min.x + 1;
        const qint64 h = qint64(dw.max.y) - dw.min.y + 1;
        if (!size_sane(w, h)) {
            why = too_large(w, h);
            break;
        }
        if (exr_get_chunk_count(ctx, p, &chunks) != EXR_ERR_SUCCESS || chunks <= 0) {
            why = header_unreadable();
            break;
        }
        part.chunks = chunks;
        parts.push_back(part);
    }
    exr_finish(&ctx);
    if (!why.isEmpty())
        return why;
    if (!multipart && (flags & FLAG_TILED) && parts[0].storage != EXR_STORAGE_TILED)
        return header_unreadable();

    const qint64 table = chunk_table_start(head, multipart);
    if (table < 0)
        return head.failed ? header_unreadable() : truncated(head.bytes.size() + 1, file.size());
    qint64 entries = 0;
    for (const Part& p : parts)
        entries += p.chunks;
    const qint64 table_end = table + entries * 8;
    if (table_end > file.size())
        return truncated(table_end, file.size());

    // Every chunk starts past the tables and inside the file; the last one must end inside it.
    qint64 last = -1;
    exr_storage_t last_storage = EXR_STORAGE_SCANLINE;
    uchar block[TABLE_BLOCK * 8];
    qint64 at = table;
    for (const Part& p : parts) {
        for (qint64 done = 0; done < p.chunks;) {
            const qint64 n = std::min<qint64>(TABLE_BLOCK, p.chunks - done);
            const uchar* src = nullptr;
            if (at + n * 8 <= head.bytes.size()) {
                src = reinterpret_cast<const uchar*>(head.bytes.constData()) + at;
            } else {
                if (!file.read_at(at, block, n * 8))
                    return header_unreadable();
                src = block;
            }
            for (qint64 i = 0; i < n; ++i) {
                const quint64 offset = le64(src + i * 8);
                if (offset < quint64(table_end))
                    return chunks_outside(); // a zeroed or overwritten table
                if (offset >= quint64(file.size()))
                    return truncated(qint64(std::min<quint64>(offset, 1ULL << 62)) + 1,
                                     file.size());
                if (qint64(offset) > last) {
                    last = qint64(offset);
                    last_storage = p.storage;
                }
            }
            done += n;
            at += n * 8;
        }
    }
    const qint64 extent = chunk_extent(file, last, last_storage, multipart);
    if (extent < 0 || last + extent > file.size())
        return truncated(extent < 0 ? last + 8 : last + extent, file.size());
    if (pixels && !decode_pixels(file))
        return pixels_undecodable();
    return QString();
}

} // namespace morvane::frame_formats
