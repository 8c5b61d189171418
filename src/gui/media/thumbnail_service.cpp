/*
 * Decodes written frames into two thumbnail sizes on a one-thread pool and keeps the results per
 * key. request stores the newest frame in a Pending slot, and start_or_schedule either starts it
 * or sets a timer so that a key starts at most once per interval. start copies the slot's values
 * into a pool job, and finished takes the result back on the GUI thread, checks the generation,
 * caches it, evicts the least recently used entries and emits ready. finished then calls
 * start_or_schedule again so that a request made meanwhile is served. small and tooltip read the
 * cache and mark each read as a use.
 */
#include "gui/media/thumbnail_service.h"

#include "core/media/dpx_thumbnail.h"
#include "core/media/exr_thumbnail.h"
#include "core/media/frame_source.h"
#include "core/media/tiff_thumbnail.h"
#include "core/platform/regular_file.h"
#include "core/platform/thread_priority.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>
#include <algorithm>

namespace morvane {

namespace {

// Turns a decoder's packed RGB buffer into a QImage, or returns null and passes the decoder's
// error on.
QImage to_image(const ThumbnailImage& t, QString* error) {
    if (!t.ok()) {
        *error = t.error;
        return {};
    }
    // The QImage only wraps t.rgb, so copy() detaches it before t goes away. Rows are 3 bytes per
    // pixel: a 320-wide frame has 960-byte rows.
    return QImage(reinterpret_cast<const uchar*>(t.rgb.constData()), t.width, t.height,
                  qsizetype(t.width) * 3, QImage::Format_RGB888)
        .copy();
}

// PNG and JPEG through Qt's readers, decoded at the reduced size where the format allows it.
QImage read_with_qt(const QString& path, QSize box, QString* error) {
    QFile file;
    if (const QString why = open_regular_file(file, path, QIODevice::ReadOnly); !why.isEmpty()) {
        *error = why;
        return {};
    }
    QImageReader reader(&file);
    const QSize size = reader.size();
    // The size comes from the header before any pixel is read. A side or pixel count over the
    // limits is refused with its dimensions, and an unreadable header gives the reader's own
    // error.
    if (!size.isValid() || size.width() > THUMBNAIL_MAX_SIDE ||
        size.height() > THUMBNAIL_MAX_SIDE ||
        qint64(size.width()) * size.height() > THUMBNAIL_MAX_PIXELS) {
        *error =
            size.isValid()
                ? QCoreApplication::translate("morvane::Thumbnail", "画面尺寸 %1×%2 超出可读范围")
                      .arg(QString::number(size.width()), QString::number(size.height()))
                : reader.errorString();
        return {};
    }
    int w = 0;
    int h = 0;
    fit_thumbnail(size.width(), size.height(), box.width(), box.height(), &w, &h);
    reader.setScaledSize(QSize(w, h));
    QImage image = reader.read();
    // A failed read still returns the null image, with the reader's error set.
    if (image.isNull())
        *error = reader.errorString();
    return image;
}

} // namespace

ThumbnailService::ThumbnailService(QObject* parent) : ThumbnailService(Limits(), parent) {}

ThumbnailService::ThumbnailService(const Limits& limits, QObject* parent)
    : QObject(parent), limits_(limits) {
    // One frame at a time: OpenEXR decodes its chunks on threads of its own, and the renders
    // need the processor more than the thumbnails do.
    pool_.setMaxThreadCount(1);
    // clock_ms_ is the monotonic base for last_start and for every delay worked out from it.
    clock_ms_.start();
}

ThumbnailService::~ThumbnailService() {
    // clear drops jobs not yet started, and waitForDone waits for the one running.
    pool_.clear();
    pool_.waitForDone();
}

ThumbnailService::Made ThumbnailService::make(const QString& path, QSize small, QSize large) {
    Made made;
    // The decoder is chosen by the lowercased suffix, so "A.EXR" counts as EXR. Each decoder makes
    // only the large size.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"exr")
        made.large = to_image(read_exr_thumbnail(path, large.width(), large.height()), &made.error);
    else if (suffix == u"tif" || suffix == u"tiff")
        made.large =
            to_image(read_tiff_thumbnail(path, large.width(), large.height()), &made.error);
    else if (suffix == u"dpx")
        made.large = to_image(read_dpx_thumbnail(path, large.width(), large.height()), &made.error);
    else if (suffix == u"png" || suffix == u"jpg" || suffix == u"jpeg")
        made.large = read_with_qt(path, large, &made.error);
    else
        made.error = QCoreApplication::translate("morvane::Thumbnail", "此格式没有缩略图");
    if (made.large.isNull()) {
        // A null image without an error still gets a general message.
        if (made.error.isEmpty())
            made.error = QCoreApplication::translate("morvane::Thumbnail", "无法读取画面");
        return made;
    }
    // The small image is scaled from the large one, keeping its shape: 320×180 into 48×27 gives
    // 48×27, and a 240×180 frame gives 36×27.
    made.small = made.large.scaled(small, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return made;
}

void ThumbnailService::request(qint64 key, const QString& nk, const QString& node, int frame) {
    // The slot is made on the first request and gets its generation once, from a counter shared by
    // all keys. A key forgotten and asked again gets a new number, so results for the old one are
    // ignored.
    Pending& p = pending_[key];
    if (p.generation == 0)
        p.generation = ++generations_;
    // A later request overwrites these fields, so while one waits only the newest frame is made.
    p.nk = nk;
    p.node = node;
    p.frame = frame;
    p.waiting = true;
    start_or_schedule(key);
}

void ThumbnailService::start_or_schedule(qint64 key) {
    const auto it = pending_.find(key);
    // Nothing starts while a job runs or a timer is set; finished and the timer both call back
    // here to take the waiting request.
    if (it == pending_.end() || !it->waiting || it->running || it->scheduled)
        return;
    const qint64 now = clock_ms_.elapsed();
    // The first start is immediate. After that a start is due one interval after the last: if the
    // last start was at 5000 ms, the interval is 1000 and the time now is 5300, a 700 ms timer is
    // set.
    const qint64 due = it->last_start < 0 ? now : it->last_start + limits_.interval_ms;
    if (due <= now) {
        start(key);
        return;
    }
    it->scheduled = true;
    const quint64 generation = it->generation;
    QTimer::singleShot(int(due - now), this, [this, key, generation] {
        const auto p = pending_.find(key);
        // A slot that was forgotten or cleared in the meantime makes the timer do nothing.
        if (p == pending_.end() || p->generation != generation)
            return;
        // The flag is cleared before calling again, since the guard above would otherwise return.
        p->scheduled = false;
        start_or_schedule(key);
    });
}

void ThumbnailService::start(qint64 key) {
    Pending& p = pending_[key];
    // waiting goes false before the job runs, so a request arriving during the run sets it again
    // and finished starts the next one.
    p.waiting = false;
    p.running = true;
    p.last_start = clock_ms_.elapsed();
    ++started_;
    // The values are copied because the slot may change or be removed while the worker runs.
    const QString nk = p.nk;
    const QString node = p.node;
    const int frame = p.frame;
    const quint64 generation = p.generation;
    const QSize small = limits_.small;
    const QSize large = limits_.large;
    pool_.start([this, key, generation, nk, node, frame, small, large] {
        // Decoding must not take the processor from the window's thread while a batch reports.
        lower_this_thread_priority();
        // The script is read here, off the GUI thread.
        const QString path = output_frame_file(nk, node, frame);
        Made made;
        if (path.isEmpty())
            made.error = QCoreApplication::translate("morvane::Thumbnail", "没有逐帧输出文件");
        else
            made = make(path, small, large);
        // Queued to the GUI thread; dropped there if the service is gone by then.
        QMetaObject::invokeMethod(
            this, [this, key, generation, made] { finished(key, generation, made); },
            Qt::QueuedConnection);
    });
}

void ThumbnailService::finished(qint64 key, quint64 generation, const Made& made) {
    const auto it = pending_.find(key);
    // Runs on the GUI thread. A result for a forgotten key or an older generation is ignored.
    if (it == pending_.end() || it->generation != generation)
        return;
    it->running = false;
    // Only a successful decode changes the cache; a failure just lets the next request start.
    if (!made.small.isNull()) {
        // A frame that could not be read (still being written, say) keeps the last picture.
        Entry& e = cache_[key];
        // The old entry's bytes are taken off first so that bytes_ stays the sum of all entries; a
        // new entry starts at 0.
        bytes_ -= e.bytes;
        e.small = QPixmap::fromImage(made.small);
        e.large = made.large;
        // The tooltip markup is cleared so that it is rebuilt from the new large image.
        e.html.clear();
        e.bytes = made.small.sizeInBytes() + made.large.sizeInBytes();
        e.used = ++clock_;
        bytes_ += e.bytes;
        evict();
        // evict may remove this very entry, for instance one larger than max_bytes alone, and then
        // no ready is sent.
        if (cache_.contains(key))
            Q_EMIT ready(key);
    }
    start_or_schedule(key);
}

void ThumbnailService::evict() {
    // Each round scans the whole cache for the lowest use stamp. The loop stops when both limits
    // hold or nothing is left.
    while (!cache_.isEmpty() &&
           (cache_.size() > limits_.max_entries || bytes_ > limits_.max_bytes)) {
        auto oldest = cache_.begin();
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (it->used < oldest->used)
                oldest = it;
        bytes_ -= oldest->bytes;
        cache_.erase(oldest);
    }
}

QPixmap ThumbnailService::small(qint64 key) {
    const auto it = cache_.find(key);
    if (it == cache_.end())
        return {};
    it->used = ++clock_;
    return it->small;
}

QString ThumbnailService::tooltip(qint64 key, const QString& caption) {
    const auto it = cache_.find(key);
    if (it == cache_.end())
        return {};
    it->used = ++clock_;
    // The PNG encoding and base64 are done once per entry and kept until a new thumbnail replaces
    // the entry.
    if (it->html.isEmpty()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        it->large.save(&buffer, "PNG");
        it->html =
            QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\">")
                .arg(QString::fromLatin1(png.toBase64()), QString::number(it->large.width()),
                     QString::number(it->large.height()));
    }
    // The caption is escaped so that it shows as text inside the rich-text tooltip.
    return it->html + QStringLiteral("<br>") + caption.toHtmlEscaped();
}

void ThumbnailService::forget(qint64 key) {
    // Without its slot, the key's running result and timers find nothing and are dropped.
    pending_.remove(key);
    const auto it = cache_.find(key);
    if (it != cache_.end()) {
        bytes_ -= it->bytes;
        cache_.erase(it);
    }
}

void ThumbnailService::clear() {
    // Jobs already running are not stopped; their results fail the lookup in finished.
    pending_.clear();
    cache_.clear();
    bytes_ = 0;
}

} // namespace morvane
