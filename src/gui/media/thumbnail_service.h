#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <memory>

namespace morvane {

// Thumbnails of the frames that rows have just written, made off the GUI thread. A row (by
// its task's id) asks with the frame it reported; the file is found from the script's Write
// path (output_frame_file), never from anything the render printed. At most one thumbnail per
// interval is made for a row: requests in between wait, and only the newest of them is made.
// The results come back queued; the pixmaps are made on the GUI thread and kept in a cache
// bounded by count and bytes, the least recently used going first.
class ThumbnailService : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int interval_ms = 1000;        // between two thumbnails of one row
        int max_entries = 200;         // rows whose thumbnails are kept
        qint64 max_bytes = 48LL << 20; // pixel bytes kept, small and large together
        QSize small = QSize(48, 27);   // the table's cell: 16:9 at the row height
        QSize large = QSize(320, 180); // the tooltip's
    };

    explicit ThumbnailService(QObject* parent = nullptr);
    ThumbnailService(const Limits& limits, QObject* parent = nullptr);
    // Waits for the thumbnails being made; their results are dropped.
    ~ThumbnailService() override;
    Q_DISABLE_COPY_MOVE(ThumbnailService)

    // Frame `frame` of the task `key` (script `nk`, Write node `node`) was written.
    void request(qint64 key, const QString& nk, const QString& node, int frame);
    // The row's small thumbnail; null when none has been made. Counts as a use.
    QPixmap small(qint64 key);
    // The tooltip of the row with the large thumbnail above `caption` (rich text); empty when
    // none has been made. Counts as a use.
    QString tooltip(qint64 key, const QString& caption);
    // Drops what is kept and what waits, for one row or for all.
    void forget(qint64 key);
    void clear();

    int cached_count() const { return int(cache_.size()); }
    qint64 cached_bytes() const { return bytes_; }
    // Thumbnails started since this service was made (for tests and benchmarks).
    int started_count() const { return started_; }

    // Decodes the frame at `path` as the worker does: both sizes, or null images with `error`
    // set. EXR goes through the view transform; PNG, JPEG, TIFF and DPX are shown as stored.
    struct Made {
        QImage small;
        QImage large;
        QString error;
    };
    static Made make(const QString& path, QSize small, QSize large);

Q_SIGNALS:
    // A new thumbnail of the row is kept.
    void ready(qint64 key);

private:
    struct Pending {
        QString nk;
        QString node;
        int frame = 0;
        bool waiting = false;   // a request has come since the last start
        bool running = false;   // a thumbnail is being made
        bool scheduled = false; // a timer will start the next one
        qint64 last_start = -1; // ms on the monotonic clock, -1 before the first
        quint64 generation = 0; // tells a forgotten row's late result from a new one's
    };
    struct Entry {
        QPixmap small;
        QImage large;
        QString html; // the large one as an inline PNG, made on first use
        qint64 bytes = 0;
        quint64 used = 0;
    };

    void start_or_schedule(qint64 key);
    void start(qint64 key);
    void finished(qint64 key, quint64 generation, const Made& made);
    void evict();

    Limits limits_;
    QElapsedTimer clock_ms_;
    QThreadPool pool_;
    QHash<qint64, Pending> pending_;
    QHash<qint64, Entry> cache_;
    qint64 bytes_ = 0;
    quint64 clock_ = 0;
    quint64 generations_ = 0;
    int started_ = 0;
};

} // namespace morvane
