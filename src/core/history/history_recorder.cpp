/*
 * Records each batch, task, attempt and frame report in the history store without blocking the
 * window's thread. HistoryRecorder turns BatchController's signals into Write closures that refer
 * to rows by its own counter-made keys and queues them. A single-shot 500 ms timer, a batch's end,
 * flush or destruction sends the queue to a HistoryWriter on a dedicated thread, which runs each
 * bunch in one transaction and maps keys to the row ids the store returns. Frame reports are
 * gathered into one Write per send. Once the writer fails, queued work is dropped, nothing more is
 * queued, and the failure is announced once.
 */
#include "core/history/history_recorder.h"

#include "core/batch/batch_controller.h"
#include "core/platform/paths.h"
#include "core/platform/steady_clock.h"
#include "core/render/attempt_log.h"
#include "core/render/frame_spans.h"
#include "core/tasks/task_list.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

namespace morvane {

// Owns the store on the writer's thread: opens it (and deletes old batches) on the first write,
// so that a file that cannot be used is told when a render starts; runs each bunch of writes
// in one transaction, and gives up for good at the first failure.
class HistoryWriter : public QObject {
    Q_OBJECT
public:
    HistoryWriter(QString path, int days, QString logs_root)
        : path_(std::move(path)), days_(days), logs_root_(std::move(logs_root)) {}

    using Write = std::function<bool(HistoryStore&, QHash<qint64, qint64>&)>;

    // opened_ is set before the open is tried, so a failed open is never retried; failed_ then
    // stops every write.
    void open() {
        if (opened_ || failed_.loadRelaxed())
            return;
        opened_ = true;
        if (!store_.open(path_)) {
            give_up();
            return;
        }
        // Old batches go with their log folders; a failure to delete them is no reason to stop
        // recording new ones.
        QStringList folders;
        if (const auto ids = store_.prune(days_, QDateTime::currentDateTimeUtc(), &folders);
            ids && !ids->isEmpty()) {
            for (const QString& folder : std::as_const(folders))
                remove_batch_log_folder(logs_root_, folder); // best effort: a folder may be gone
            Q_EMIT pruned(*ids);
        }
    }

    // A Write that returns false rolls back the whole bunch, including its earlier writes, and the
    // writer stops for good.
    void write(const QList<Write>& writes) {
        open();
        if (failed_.loadRelaxed())
            return;
        if (!store_.begin()) {
            give_up();
            return;
        }
        for (const Write& w : writes) {
            if (!w(store_, ids_)) {
                store_.rollback();
                give_up();
                return;
            }
        }
        if (!store_.commit())
            give_up();
    }

    void close() { store_.close(); }
    // The acquire load pairs with the release store in give_up, so a thread that sees the failure
    // also sees why_, which give_up wrote first.
    bool failed() const { return failed_.loadAcquire() != 0; }
    // Why it gave up; read only once `failed()` says it did.
    const QString& why() const { return why_; }

Q_SIGNALS:
    void failed_with(const QString& message);
    void pruned(const QList<qint64>& ids);

private:
    void give_up() {
        why_ = store_.error();
        failed_.storeRelease(1);
        store_.close();
        Q_EMIT failed_with(why_);
    }

    QString path_;
    int days_;
    QString logs_root_; // the data folder's logs, where pruned batches' log folders go from
    HistoryStore store_;
    // Kept across bunches, so a later bunch can resolve a batch or task key written in an earlier
    // one.
    QHash<qint64, qint64> ids_; // the recorder's keys to the rows written
    bool opened_ = false;
    QAtomicInt failed_{0};
    QString why_;
};

namespace {

constexpr int SEND_INTERVAL_MS = 500;

// Any kind other than done, cancelled or failed is recorded as "running".
QString verdict_of(const TaskStatus& s) {
    switch (s.kind) {
    case TaskStatus::Kind::Done:
        return QStringLiteral("done");
    case TaskStatus::Kind::Cancelled:
        return QStringLiteral("cancelled");
    case TaskStatus::Kind::Failed:
        return QStringLiteral("failed");
    default:
        return QStringLiteral("running");
    }
}

// Only a failed status has a reason; a reason not listed here is recorded as "refused".
QString reason_of(const TaskStatus& s) {
    if (s.kind != TaskStatus::Kind::Failed)
        return QString();
    switch (s.reason) {
    case TaskStatus::Reason::Render:
        return QStringLiteral("render");
    case TaskStatus::Reason::Errors:
        return QStringLiteral("errors");
    case TaskStatus::Reason::Licence:
        return QStringLiteral("licence");
    case TaskStatus::Reason::Missing:
        return QStringLiteral("missing");
    case TaskStatus::Reason::BadFrames:
        return QStringLiteral("bad_frames");
    case TaskStatus::Reason::Stalled:
        return QStringLiteral("stalled");
    case TaskStatus::Reason::Submit:
        return QStringLiteral("submit");
    case TaskStatus::Reason::Overlap:
        return QStringLiteral("overlap");
    default:
        return QStringLiteral("refused");
    }
}

// The key's row, or a failed write when an earlier write of it never happened.
bool resolve(const QHash<qint64, qint64>& ids, qint64 key, qint64* id) {
    const auto it = ids.constFind(key);
    if (it == ids.constEnd())
        return false;
    *id = *it;
    return true;
}

} // namespace

HistoryRecorder::HistoryRecorder(BatchController& controller, const TaskList& tasks,
                                 const QString& path, int days, QObject* parent)
    : QObject(parent), controller_(controller), tasks_(tasks) {
    // The writer gets no parent, since Qt cannot move an object with a parent to another thread.
    // deleteLater on the thread's finished signal deletes it on its own thread.
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("history"));
    writer_ = new HistoryWriter(path, days,
                                QDir(get_default_data_dir()).filePath(QStringLiteral("logs")));
    writer_->moveToThread(thread_);
    connect(thread_, &QThread::finished, writer_, &QObject::deleteLater);
    connect(writer_, &HistoryWriter::failed_with, this, &HistoryRecorder::say_unavailable);
    connect(writer_, &HistoryWriter::pruned, this, &HistoryRecorder::batches_pruned);
    thread_->start();

    // The timer is started only when idle, so queued writes go out at most 500 ms after the first
    // one since the last send, rather than being put off by each new one.
    timer_.setSingleShot(true);
    timer_.setInterval(SEND_INTERVAL_MS);
    connect(&timer_, &QTimer::timeout, this, &HistoryRecorder::send);

    connect(&controller, &BatchController::batch_started, this,
            [this](int count, long long) { on_batch_started(count); });
    connect(&controller, &BatchController::task_started, this,
            [this](int row, const QString&, int, const QList<FrameSpan>& spans) {
                on_task_started(row, spans);
            });
    connect(&controller, &BatchController::frame_rendered, this,
            [this](int row, std::optional<int> number, long long) { on_frame(row, number); });
    // A frame's recorded time waits here, by task key and frame, until on_frame reports that
    // frame.
    connect(&controller, &BatchController::frame_took, this,
            [this](int row, int frame, double seconds) {
                if (const qint64 task = task_key(row))
                    took_[task].insert(frame, seconds);
            });
    connect(&controller, &BatchController::attempt_ended, this, &HistoryRecorder::on_attempt_ended);
    connect(&controller, &BatchController::task_finished, this,
            [this](int row, const TaskStatus& status, const JobResult& r, double seconds) {
                const qint64 task = task_key(row);
                if (task == 0)
                    return;
                const Task& t = tasks_.at(row);
                HistoryTask rec;
                rec.verdict = verdict_of(status);
                rec.reason = reason_of(status);
                rec.status = status_text(status);
                rec.frames = r.frames;
                rec.missing = r.missing;
                rec.elapsed = t.elapsed ? *t.elapsed : seconds;
                // launched_ holds the steady clock at the task's first start, so seconds spans
                // from the first start to the end across retries.
                if (launched_.contains(task))
                    rec.seconds = steady_seconds() - launched_.value(task);
                rec.ended = QDateTime::currentDateTimeUtc();
                // A task without a reported attempt (its farm jobs never ran) leaves one record
                // of its last attempt, from the task's end.
                std::optional<HistoryAttempt> last;
                // reported_ counts attempts reported by attempt_ended; a task that reported none
                // and was not cancelled gets one attempt record built from its result.
                if (reported_.value(task) == 0 && status.kind != TaskStatus::Kind::Cancelled) {
                    HistoryAttempt a;
                    a.retry = std::max(0, r.attempts - 1);
                    a.first = t.first.toInt();
                    a.last = t.last.toInt();
                    a.exit_code = r.code;
                    a.stalled = status.reason == TaskStatus::Reason::Stalled &&
                                status.kind == TaskStatus::Kind::Failed;
                    a.ended = rec.ended;
                    last = a;
                }
                queue([task, rec, last](HistoryStore& s, QHash<qint64, qint64>& ids) mutable {
                    if (!resolve(ids, task, &rec.id))
                        return true;
                    if (last) {
                        last->task_id = rec.id;
                        // The attempt is written and ended before end_task, in the same bunch, so
                        // a failure of either fails the bunch.
                        const auto id = s.add_attempt(*last);
                        last->id = id.value_or(0);
                        if (!id || !s.end_attempt(*last))
                            return false;
                    }
                    return s.end_task(rec);
                });
            });
    connect(&controller, &BatchController::task_dropped, this, [this](int row, double seconds) {
        const qint64 task = task_key(row);
        if (task == 0)
            return;
        HistoryTask rec;
        rec.verdict = QStringLiteral("cancelled");
        rec.status = status_text(TaskStatus::cancelled());
        rec.frames = tasks_.at(row).frames_counted;
        rec.elapsed = seconds;
        rec.ended = QDateTime::currentDateTimeUtc();
        queue([task, rec](HistoryStore& s, QHash<qint64, qint64>& ids) mutable {
            return !resolve(ids, task, &rec.id) || s.end_task(rec);
        });
    });
    connect(&controller, &BatchController::batch_finished, this,
            [this](const BatchSummary& summary) {
                // A batch key of 0 means this batch's start was never recorded, so its end is not
                // either.
                if (batch_key_ == 0)
                    return;
                HistoryBatch b;
                b.ended = QDateTime::currentDateTimeUtc();
                b.finish = summary.finish;
                b.tasks = summary.done + summary.failed + summary.cancelled;
                b.done = summary.done;
                b.failed = summary.failed;
                b.cancelled = summary.cancelled;
                b.seconds = summary.seconds;
                queue([key = batch_key_, b](HistoryStore& s, QHash<qint64, qint64>& ids) mutable {
                    return !resolve(ids, key, &b.id) || s.end_batch(b);
                });
                batch_key_ = 0;
                // The batch's last writes are sent now rather than after the timer.
                send();
            });
}

HistoryRecorder::~HistoryRecorder() {
    // Nothing is said from here: whoever listens may be half gone.
    wait_for_writer();
    // close runs on the writer's thread, where the store lives; quit then ends the thread, whose
    // finished signal deletes the writer.
    QMetaObject::invokeMethod(
        writer_, [w = writer_] { w->close(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

bool HistoryRecorder::failed() const {
    return writer_->failed();
}

void HistoryRecorder::queue(Write write) {
    if (writer_->failed())
        return;
    // Frames gathered so far are queued ahead of this write, so a task's frame reports reach the
    // store before its end.
    take_frames();
    waiting_.append(std::move(write));
    if (!timer_.isActive())
        timer_.start();
}

void HistoryRecorder::take_frames() {
    if (frames_.isEmpty())
        return;
    // One write for the frames reported since the last: a busy batch reports tens of thousands
    // a second, and the window's thread only appends them to a list.
    waiting_.append(
        [frames = std::exchange(frames_, {})](HistoryStore& s, QHash<qint64, qint64>& ids) {
            HistoryFrame f;
            for (const PendingFrame& p : frames) {
                if (!resolve(ids, p.task, &f.task_id))
                    continue;
                f.number = p.number;
                f.took = p.took;
                f.reported = QDateTime::fromMSecsSinceEpoch(p.reported_ms, Qt::UTC);
                if (!s.add_frame(f))
                    return false;
            }
            return true;
        });
}

void HistoryRecorder::send() {
    timer_.stop();
    take_frames();
    if (waiting_.isEmpty())
        return;
    // The writer lives on another thread, so the call is queued there and the bunch runs after
    // those sent earlier.
    QMetaObject::invokeMethod(
        writer_, [w = writer_, writes = std::exchange(waiting_, {})] { w->write(writes); });
}

void HistoryRecorder::wait_for_writer() {
    send();
    // Waits for the writes sent so far: the writer's thread takes them in order.
    QMetaObject::invokeMethod(
        writer_, [] {}, Qt::BlockingQueuedConnection);
}

void HistoryRecorder::flush() {
    wait_for_writer();
    // A failure of these last writes is said now: a program about to end would never hear the
    // writer's own report of it.
    if (writer_->failed())
        say_unavailable(writer_->why());
}

// Pending work is dropped because the writer would ignore it; said_ limits the message to one per
// recorder.
void HistoryRecorder::say_unavailable(const QString& why) {
    waiting_.clear();
    frames_.clear();
    timer_.stop();
    if (said_)
        return;
    said_ = true;
    Q_EMIT unavailable(tr("历史记录不可用，本次渲染不记录历史：%1").arg(why));
}

// 0 for a row out of range or a task not started in the current batch.
qint64 HistoryRecorder::task_key(int row) const {
    if (row < 0 || row >= tasks_.size())
        return 0;
    return task_keys_.value(tasks_.id_at(row), 0);
}

// Per-batch maps are cleared, but next_key_ keeps counting, so keys never repeat across batches
// and the writer's ids_ stays unambiguous.
void HistoryRecorder::on_batch_started(int count) {
    task_keys_.clear();
    launched_.clear();
    reported_.clear();
    took_.clear();
    const LaunchSettings& settings = controller_.settings();
    HistoryBatch b;
    b.started = QDateTime::currentDateTimeUtc();
    b.mode = render_mode_value(settings.mode);
    b.engine =
        settings.mode == RenderMode::Slurm ? QStringLiteral("slurm") : QStringLiteral("local");
    b.host = QSysInfo::machineHostName();
    b.threads = settings.threads;
    b.chunk_size = settings.chunk_size;
    b.retries = settings.rules.retries;
    b.stall_timeout = settings.rules.stall_timeout;
    b.errors_fail = settings.rules.errors_fail;
    b.tasks = count;
    batch_key_ = next_key_++;
    queue([key = batch_key_, b](HistoryStore& s, QHash<qint64, qint64>& ids) {
        const auto id = s.add_batch(b);
        if (!id)
            return false;
        ids.insert(key, *id);
        return true;
    });
}

// Only a task's first start in a batch creates its record; a later start, such as a retry, finds
// its key and adds nothing. Its range runs from the first span's first frame to the last span's
// last.
void HistoryRecorder::on_task_started(int row, const QList<FrameSpan>& spans) {
    if (batch_key_ == 0 || row < 0 || row >= tasks_.size())
        return;
    const TaskId id = tasks_.id_at(row);
    qint64 key = task_keys_.value(id, 0);
    if (key == 0) {
        const Task& t = tasks_.at(row);
        HistoryTask rec;
        rec.number = row + 1;
        rec.script = t.nk;
        if (!spans.isEmpty()) {
            rec.first = spans.front().first;
            rec.last = spans.back().last;
        } else {
            rec.first = t.first.toInt();
            rec.last = t.last.toInt();
        }
        rec.node = t.node_name();
        rec.started = QDateTime::currentDateTimeUtc();
        key = next_key_++;
        task_keys_.insert(id, key);
        launched_.insert(key, steady_seconds());
        queue([key, batch = batch_key_, rec](HistoryStore& s, QHash<qint64, qint64>& ids) mutable {
            if (!resolve(ids, batch, &rec.batch_id))
                return true;
            const auto written = s.add_task(rec);
            if (!written)
                return false;
            ids.insert(key, *written);
            return true;
        });
    }
}

void HistoryRecorder::on_attempt_ended(int row, const AttemptReport& r) {
    const qint64 task = task_key(row);
    if (task == 0)
        return;
    // Counted at once rather than when written, so a task_finished that follows sees the attempt
    // and does not add one of its own.
    ++reported_[task];
    HistoryAttempt a;
    // Attempts count from 1 and retries from 0: attempt 1 is recorded as retry 0.
    a.retry = r.attempt - 1;
    if (!r.spans.isEmpty()) {
        a.first = r.spans.front().first;
        a.last = r.spans.back().last;
    }
    a.frames = spans_text(r.spans);
    a.exit_code = r.code;
    a.first_error = r.first_error;
    a.stalled = r.stalled;
    a.log_path = r.log_path;
    a.slurm_job = r.slurm_job;
    a.slurm_node = r.slurm_node;
    a.started = r.started;
    a.ended = r.ended;
    QList<std::pair<int, int>> spans;
    spans.reserve(r.spans.size());
    for (const FrameSpan& span : r.spans)
        spans.append({span.first, span.last});
    queue([task, a, spans](HistoryStore& s, QHash<qint64, qint64>& ids) mutable {
        if (!resolve(ids, task, &a.task_id))
            return true; // its task was never written: nothing to attach it to
        const auto id = s.add_attempt(a);
        a.id = id.value_or(0);
        // The frames it reported were written before it ended: they are its own.
        return id && s.end_attempt(a) && s.link_frames(a, spans);
    });
}

// Runs for every reported frame, so it only appends; the write happens on the writer's thread
// after send.
void HistoryRecorder::on_frame(int row, std::optional<int> number) {
    const qint64 task = task_key(row);
    if (task == 0)
        return;
    if (writer_->failed())
        return;
    PendingFrame f{task, number, std::nullopt, QDateTime::currentMSecsSinceEpoch()};
    if (number) {
        // A matched time is erased so that it is used only once, by the first report of that frame
        // after it arrived.
        if (const auto it = took_.find(task); it != took_.end()) {
            if (const auto took = it->find(*number); took != it->end()) {
                f.took = *took;
                it->erase(took);
            }
        }
    }
    frames_.append(f);
    if (!timer_.isActive())
        timer_.start();
}

} // namespace morvane

#include "history_recorder.moc"
