#include "core/engine/batch_engine.h"

#include "core/engine/attempts.h"
#include "core/engine/chunks.h"
#include "core/engine/worker_pool.h"
#include "core/platform/steady_clock.h"
#include "core/render/attempt_log.h"
#include "core/render/frame_spans.h"
#include "core/render/render_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace morvane {

namespace {

// The longest a counted frame waits to be posted while more follow, in seconds.
constexpr double FRAME_POST_INTERVAL = 0.05;

// Frames a worker counted and has not posted yet.
struct HeldFrames {
    int frames = 0;
    QList<int> numbers;                  // of the frames held that had one
    QList<std::pair<int, double>> tooks; // Nuke's time of the frames held that had one said
    long long all = 0;                   // the job's count over its chunks after the last of them
    double posted = -1;                  // when frames were last posted; -1 before
};

// How a chunk without a licence waits for its task's licence wait.
enum class LicenceWait { Started, Joined, Skipped };

// The log line of a chunk's licence wait, naming the chunk by its frames.
QString licence_wait_note(int task_number, const QList<FrameSpan>& chunk, LicenceWait how,
                          double seconds) {
    const QString task = QString::number(task_number);
    const QString frames = spans_text(chunk);
    const int wait = int(std::lround(seconds));
    switch (how) {
    case LicenceWait::Started:
        return QCoreApplication::translate("morvane::BatchEngine",
                                           "任务%1 分块 %2 无许可：等待 %n 秒后重试", nullptr, wait)
            .arg(task, frames);
    case LicenceWait::Joined:
        return QCoreApplication::translate(
                   "morvane::BatchEngine",
                   "任务%1 分块 %2 无许可：共用本任务正在进行的许可等待，%n 秒后重试", nullptr,
                   wait)
            .arg(task, frames);
    case LicenceWait::Skipped:
        break;
    }
    return QCoreApplication::translate(
               "morvane::BatchEngine",
               "任务%1 分块 %2 无许可：本任务等待后仍无许可，不再等待，立即重试")
        .arg(task, frames);
}

} // namespace

BatchEngine::BatchEngine(StopEvent& stop_event, ProcessList& processes, QObject* parent)
    : RenderEngine(parent), stop_event_(stop_event), processes_(processes) {}

BatchEngine::~BatchEngine() {
    stop_event_.set();
    stop_pool();
    processes_.kill_all();
    join_dispatcher();
}

void BatchEngine::join_dispatcher() {
    if (dispatcher_) {
        dispatcher_->wait();
        delete dispatcher_;
        dispatcher_ = nullptr;
    }
}

// What the dispatcher of one launch shares with the engine's thread, which adds to it.
struct BatchEngine::Feed {
    std::shared_ptr<WorkerPool> pool;
    std::shared_ptr<CompletionQueue> done;
    std::shared_ptr<const Launch> batch;
    QMutex lock;         // guards what follows
    int outstanding = 0; // chunks handed to the pool whose end has not been collected
    bool closed = false; // the dispatcher has collected everything and ends
    QHash<JobFuture*, std::shared_ptr<JobRun>> runs;
    QHash<TaskId, std::shared_ptr<JobRun>> by_task; // tasks with chunks left
    QHash<TaskId, int> chunks_left;
};

void BatchEngine::launch(Launch batch) {
    // The previous dispatcher has ended (the caller checked); collect its thread.
    join_dispatcher();
    const QList<RenderJob> jobs = std::move(batch.jobs);
    batch.jobs.clear();
    auto feed = std::make_shared<Feed>();
    feed->done = std::make_shared<CompletionQueue>();
    feed->pool = std::make_shared<WorkerPool>(batch.workers, feed->done);
    feed->pool->set_paused(paused_);
    feed->batch = std::make_shared<const Launch>(std::move(batch));
    settings_ = feed->batch;
    {
        QMutexLocker hold(&pool_lock_);
        pool_ = feed->pool;
        feed_ = feed;
    }
    if (!submit(*feed, jobs)) {
        append_log(feed->batch->log_file, QStringLiteral("!!! SUBMIT FAILED\n"), Encoding::Lenient);
        Q_EMIT submit_failed();
    }
    dispatcher_running_.store(true);
    dispatcher_ = QThread::create([this, feed] { consume(feed); });
    dispatcher_->setObjectName(QStringLiteral("render-dispatcher"));
    dispatcher_->start();
}

void BatchEngine::add(const QList<RenderJob>& jobs) {
    if (jobs.isEmpty() || !settings_)
        return;
    std::shared_ptr<Feed> feed;
    {
        QMutexLocker hold(&pool_lock_);
        feed = feed_;
    }
    // Every earlier job has ended and the dispatcher with them: the jobs go on in a new one.
    if (!feed || !submit(*feed, jobs)) {
        Launch more = *settings_;
        more.jobs = jobs;
        launch(std::move(more));
    }
}

void BatchEngine::set_order(const QList<TaskId>& order) {
    QMutexLocker hold(&pool_lock_);
    if (pool_)
        pool_->reorder(order);
}

void BatchEngine::set_paused(bool paused) {
    paused_ = paused;
    QMutexLocker hold(&pool_lock_);
    if (pool_)
        pool_->set_paused(paused);
}

void BatchEngine::cancel() {
    stop_event_.set();
    stop_pool();
    processes_.kill_all();
}

void BatchEngine::stop_pool() {
    std::shared_ptr<WorkerPool> pool;
    {
        QMutexLocker hold(&pool_lock_);
        pool.swap(pool_);
    }
    if (pool)
        pool->shutdown(true);
}

bool BatchEngine::has_pool() const {
    QMutexLocker hold(&pool_lock_);
    return bool(pool_);
}

std::optional<JobResult> BatchEngine::result(TaskId task) const {
    QMutexLocker hold(&results_lock_);
    const auto it = results_.constFind(task);
    if (it == results_.constEnd())
        return std::nullopt;
    return *it;
}

void BatchEngine::store_result(TaskId task, JobResult r) {
    QMutexLocker hold(&results_lock_);
    results_[task] = r;
}

void BatchEngine::post_retry(TaskId task, int attempt, const QList<FrameSpan>& spans) {
    post(task, [&](Pending& p) { p.retries.append({attempt, spans}); });
}

void BatchEngine::post_stage(TaskId task, const StageReport& stage) {
    post(task, [&stage](Pending& p) { p.stage = stage; });
}

void BatchEngine::post_note(TaskId task, const QString& text) {
    post(task, [&text](Pending& p) { p.notes.append(text); });
}

bool BatchEngine::wait_unless_stopped(const StopEvent& stop, double seconds) {
    const double until = steady_seconds() + seconds;
    while (!stop.is_set()) {
        const double left = until - steady_seconds();
        if (left <= 0)
            return true;
        QThread::msleep(static_cast<unsigned long>(std::min(left * 1000.0, 50.0)) + 1);
    }
    return false;
}

void BatchEngine::post(TaskId task, const std::function<void(Pending&)>& update) {
    bool needed = false;
    {
        QMutexLocker hold(&reports_lock_);
        auto it = pending_reports_.find(task);
        if (it == pending_reports_.end()) {
            it = pending_reports_.insert(task, {});
            pending_order_.append(task);
        }
        update(*it);
        needed = !std::exchange(delivery_requested_, true);
    }
    // A task's end is emitted after its render returned, so it is queued behind this.
    if (needed)
        QMetaObject::invokeMethod(this, &BatchEngine::deliver_reports, Qt::QueuedConnection);
}

void BatchEngine::deliver_reports() {
    QHash<int, Pending> reports;
    QList<int> order;
    {
        QMutexLocker hold(&reports_lock_);
        reports.swap(pending_reports_);
        order.swap(pending_order_);
        delivery_requested_ = false;
    }
    for (const TaskId task : order) {
        const Pending& p = reports[task];
        for (const QString& path : p.logs)
            Q_EMIT attempt_log(task, path);
        for (const QString& note : p.notes)
            Q_EMIT task_note(task, note);
        for (const auto& [attempt, spans] : p.retries)
            Q_EMIT task_retried(task, attempt, spans);
        if (p.stage)
            Q_EMIT task_stage(task, *p.stage);
        if (p.frames > 0) {
            for (const auto& [frame, seconds] : p.frame_tooks)
                Q_EMIT frame_took(task, frame, seconds);
            if (!p.frame_numbers.isEmpty())
                Q_EMIT frames_numbered(task, p.frame_numbers);
            Q_EMIT frames_rendered(task, p.frames);
        }
    }
}

// What the chunks of one job share while they run.
struct BatchEngine::JobRun {
    JobRun(const StopEvent* batch_stop, ProcessList* batch_processes)
        : stop(batch_stop), processes(batch_processes) {}
    TaskId task = 0;
    StopEvent stop;        // this task was stopped, or the batch
    ProcessList processes; // the children of this task's renders
    int chunks = 1;
    long long frames = 0;              // over every chunk
    std::atomic<long long> counted{0}; // frames counted over every chunk
    QMutex lock;                       // guards what follows
    bool started = false;
    double launched = -1.0;
    double first_frame = -1.0;
    int chunks_ended = 0;
    JobResult result;
    // The task's licence wait, shared by its chunks: its end (the running or the last one), and
    // whether an attempt begun after it still found no licence.
    double licence_until = -1.0;
    bool licence_still_missing = false;

    // Notes what an attempt begun at `began` found of the licence.
    void licence_seen(bool missing, double began) {
        QMutexLocker hold(&lock);
        if (!missing)
            licence_still_missing = false;
        else if (licence_until >= 0 && began >= licence_until)
            licence_still_missing = true;
    }
    // How a chunk that found no licence at `now` waits before its retry, until `*until`: it
    // shares the task's wait while one runs; a chunk that has not waited yet does not wait when
    // the task's last wait did not bring the licence back; else a new wait of `seconds` starts.
    LicenceWait licence_wait(double now, double seconds, bool chunk_waited, double* until) {
        QMutexLocker hold(&lock);
        if (now < licence_until) {
            *until = licence_until;
            return LicenceWait::Joined;
        }
        if (!chunk_waited && licence_still_missing) {
            *until = now;
            return LicenceWait::Skipped;
        }
        licence_until = now + std::max(0.0, seconds);
        licence_still_missing = false;
        *until = licence_until;
        return LicenceWait::Started;
    }
};

JobOutcome BatchEngine::worker(const RenderJob& job, const Launch& batch, JobRun& run) {
    const TaskId task = job.id;
    {
        QMutexLocker hold(&run.lock);
        if (!std::exchange(run.started, true)) {
            run.launched = steady_seconds();
            hold.unlock();
            Q_EMIT task_started(task, QFileInfo(job.nk).fileName());
        }
    }
    const QDateTime run_start = QDateTime::currentDateTime();
    double first_frame = -1.0;
    const int task_number = job.row + 1;
    const int retries = std::clamp(batch.rules.retries, 0, VerdictRules::MAX_RETRIES);
    const QList<FrameSpan> job_spans = job.frame_spans();
    const bool chunked = run.chunks > 1;

    // Each frame counts once however many attempts it takes.
    ChunkCount count;
    for (const FrameSpan& s : job_spans)
        count.frames += s.frames();
    int attempt = 0; // 0 for the first, k for the k-th retry
    // Frames counted and not posted yet: a burst of them is posted about every
    // FRAME_POST_INTERVAL, the first at once, the others also before anything else this worker
    // posts (the runner's stages come at least that often while the count moves) and when the
    // render returns, so that the engine's thread wakes for a batch of frames rather than for
    // each.
    HeldFrames held;
    auto post_held = [&] {
        if (held.frames == 0)
            return;
        post(task, [&held](Pending& p) {
            p.frames += held.frames;
            p.frame_numbers += held.numbers;
            p.frame_tooks += held.tooks;
        });
        // The row shows the count of all its chunks.
        if (chunked)
            post_stage(task, StageReport::rendering(held.all, run.frames));
        held.frames = 0;
        held.numbers.clear();
        held.tooks.clear();
    };
    std::optional<std::pair<int, double>> took; // told just before its frame
    auto on_frame = [&](std::optional<int> number) {
        if (first_frame < 0)
            first_frame = steady_seconds();
        const auto said = std::exchange(took, std::nullopt);
        if (count.add(attempt)) {
            held.all = ++run.counted;
            ++held.frames;
            if (number)
                held.numbers.append(*number);
            if (said && number && said->first == *number)
                held.tooks.append(*said);
            // The clock is read for the first frame held and then every 64th: a burst costs
            // few reads, and the frames between are posted with the runner's next stage.
            if (held.frames % 64 != 1)
                return;
            const double now = steady_seconds();
            if (held.posted < 0 || now - held.posted >= FRAME_POST_INTERVAL) {
                post_held();
                held.posted = now;
            }
        }
    };
    // A retry shows its number until Nuke is up, then the usual stages. Once a chunked job
    // renders, a chunk's own start-up stages would set its row back: those are left out.
    auto on_stage = [&](const StageReport& report) {
        post_held();
        if (const auto shown = row_stage(report, chunked, run.counted.load(), attempt, retries))
            post_stage(task, *shown);
    };
    RenderOptions options = batch.render_options;
    options.stall_timeout = std::max(0, batch.rules.stall_timeout);
    options.frame_took = [&took](int frame, double seconds) { took = {frame, seconds}; };

    JobResult r;
    QList<FrameSpan> to_run = job_spans;
    bool said_unverified = false;
    auto cancelled = [&](const AttemptOutcome& outcome) {
        JobResult c;
        c.frames = int(count.counted);
        c.code = outcome.code;
        c.status = TaskStatus::cancelled();
        c.attempts = attempt + 1;
        return c;
    };
    bool licence_waited = false; // this chunk has waited for a licence
    for (;; ++attempt) {
        const double attempt_began = steady_seconds();
        const QDateTime attempt_began_at = QDateTime::currentDateTimeUtc();
        AttemptOutcome outcome;
        if (!batch.attempt_log_dir.isEmpty()) {
            options.attempt_log = QDir(batch.attempt_log_dir)
                                      .filePath(attempt_log_name(task_number, attempt + 1, chunked,
                                                                 job.first, job.last));
            post(task, [&options](Pending& p) { p.logs.append(options.attempt_log); });
        }
        for (const FrameSpan& span : to_run) {
            const RenderResult out =
                run_render(batch.cmd, job.nk, span.first, span.last, job.node, on_frame, on_stage,
                           batch.log_file, run.stop, &run.processes, batch.front_flags,
                           int(std::min<long long>(span.frames(), INT_MAX)), options);
            post_held();
            if (out.failure) {
                post_stage(task, StageReport::failed(StageFailure::Worker));
                append_log(batch.log_file,
                           QStringLiteral("!!! WORKER EXCEPTION row=%1 err=%2\n")
                               .arg(job.row)
                               .arg(*out.failure),
                           Encoding::Lenient);
            }
            outcome.add(out);
            // Without a licence the other ranges would fail the same way.
            if (run.stop.is_set() || outcome.licence_failure)
                break;
        }
        if (run.stop.is_set()) {
            r = cancelled(outcome);
            break;
        }
        const AttemptEnd end =
            end_attempt(job.nk, job.node, job_spans, run_start, outcome, batch.rules, task_number,
                        attempt, count.counted, !said_unverified);
        AttemptReport report;
        report.attempt = attempt + 1;
        report.spans = to_run;
        report.code = outcome.code;
        report.first_error = outcome.first_error;
        report.stalled = outcome.stalled;
        report.failure = end.verdict.failure;
        report.started = attempt_began_at;
        report.ended = QDateTime::currentDateTimeUtc();
        report.log_path = options.attempt_log;
        Q_EMIT attempt_ended(task, report);
        said_unverified = said_unverified || end.unverified;
        const bool no_licence = end.verdict.failure == Failure::Licence;
        run.licence_seen(no_licence, attempt_began);
        if (end.result) {
            r = *end.result;
            break;
        }
        const Verdict& verdict = end.verdict;
        const QStringList& notes = end.notes;
        for (const QString& note : notes)
            post_note(task, note);
        to_run = verdict.retry_spans;
        post_stage(task, StageReport::retry(attempt + 1, retries));
        post_note(task, retry_note(task_number, attempt + 1, to_run));
        post_retry(task, attempt + 2, to_run);
        // A floating licence may come back: give it a moment, once for all the task's chunks.
        if (no_licence) {
            double until = 0.0;
            const double now = steady_seconds();
            const LicenceWait how =
                run.licence_wait(now, batch.rules.licence_wait, licence_waited, &until);
            if (chunked)
                post_note(task, licence_wait_note(task_number, job_spans, how, until - now));
            licence_waited = licence_waited || how != LicenceWait::Skipped;
            if (!wait_unless_stopped(run.stop, until - now)) {
                r = cancelled(outcome);
                break;
            }
        }
    }
    QMutexLocker hold(&run.lock);
    add_chunk_result(run.result, r, run.chunks_ended++ == 0);
    if (first_frame >= 0 && (run.first_frame < 0 || first_frame < run.first_frame))
        run.first_frame = first_frame;
    return {task, 0.0};
}

bool BatchEngine::submit(Feed& feed, const QList<RenderJob>& jobs) {
    const Launch& batch = *feed.batch;
    QMutexLocker hold(&feed.lock);
    if (feed.closed)
        return false;
    for (const RenderJob& job : jobs) {
        // Without chunks a job keeps its spans in one worker, one call after the other.
        const QList<FrameSpan> chunks = batch.chunk_size > 0
                                            ? split_into_chunks(job.frame_spans(), batch.chunk_size)
                                            : QList<FrameSpan>{};
        auto run = std::make_shared<JobRun>(&stop_event_, &processes_);
        run->task = job.id;
        run->chunks = std::max<int>(1, int(chunks.size()));
        for (const FrameSpan& s : job.frame_spans())
            run->frames += s.frames();
        QList<RenderJob> pieces;
        if (chunks.isEmpty()) {
            pieces.append(job);
        } else {
            for (const FrameSpan& c : chunks) {
                RenderJob piece = job;
                piece.first = c.first;
                piece.last = c.last;
                piece.spans.clear();
                pieces.append(piece);
            }
        }
        for (const RenderJob& piece : pieces) {
            QString error;
            auto f = feed.pool->submit(
                [this, piece, batch = feed.batch, run] { return worker(piece, *batch, *run); },
                &error, job.id);
            if (!f) {
                // The pool was shut down by a stop: what was not handed over is not reported.
                append_log(batch.log_file, QStringLiteral("!!! SUBMIT FAILED: %1\n").arg(error),
                           Encoding::Lenient);
                break;
            }
            feed.runs.insert(f.get(), run);
            feed.by_task.insert(job.id, run);
            ++feed.chunks_left[job.id];
            ++feed.outstanding;
        }
    }
    return true;
}

void BatchEngine::consume(std::shared_ptr<Feed> feed) {
    const Launch& batch = *feed->batch;
    for (;;) {
        {
            QMutexLocker hold(&feed->lock);
            if (feed->outstanding == 0) {
                feed->closed = true;
                break;
            }
        }
        const std::shared_ptr<JobFuture> f = feed->done->take();
        std::shared_ptr<JobRun> run;
        int left = 0;
        {
            QMutexLocker hold(&feed->lock);
            run = feed->runs.take(f.get());
            --feed->outstanding;
            left = --feed->chunks_left[run->task];
            if (left == 0) {
                feed->chunks_left.remove(run->task);
                feed->by_task.remove(run->task);
            }
        }
        const TaskId task = run->task;
        // A job the stop dropped before it started ended as it should: it is cancelled, not
        // broken.
        const bool dropped = f->state() == JobFuture::State::Cancelled;
        const bool failed = !dropped && !f->outcome();
        if (dropped) {
            JobResult c;
            c.status = TaskStatus::cancelled();
            QMutexLocker hold(&run->lock);
            add_chunk_result(run->result, c, run->chunks_ended++ == 0);
        } else if (failed) {
            JobResult broken;
            broken.code = -1;
            {
                QMutexLocker hold(&run->lock);
                add_chunk_result(run->result, broken, run->chunks_ended++ == 0);
            }
            post_stage(task, StageReport::failed(StageFailure::Worker));
            append_log(
                batch.log_file,
                QStringLiteral("!!! FUTURE EXCEPTION task=%1 err=%2\n").arg(task).arg(f->error()),
                Encoding::Lenient);
        }
        if (left > 0)
            continue;
        // The job's last chunk has ended: its result, timed from its first frame.
        double seconds = 0.0;
        {
            QMutexLocker hold(&run->lock);
            store_result(task, run->result);
            const double from = run->first_frame >= 0 ? run->first_frame : run->launched;
            if (from >= 0)
                seconds = std::max(0.0, steady_seconds() - from);
        }
        if (failed || dropped)
            Q_EMIT task_finished(task, 0.0);
        else if (!stop_event_.is_set())
            Q_EMIT task_finished(task, seconds);
    }

    {
        QMutexLocker hold(&pool_lock_);
        if (pool_ == feed->pool) {
            pool_.reset();
            feed_.reset();
        }
    }
    feed->pool->shutdown(false);
    feed->pool->join();
    dispatcher_running_.store(false);
    Q_EMIT dispatcher_ended();
    Q_EMIT idle();
}

void BatchEngine::cancel_task(TaskId task) {
    std::shared_ptr<Feed> feed;
    {
        QMutexLocker hold(&pool_lock_);
        feed = feed_;
    }
    if (!feed)
        return;
    std::shared_ptr<JobRun> run;
    {
        QMutexLocker hold(&feed->lock);
        run = feed->by_task.value(task);
    }
    if (!run)
        return;
    run->stop.set();
    run->processes.kill_all();
    feed->pool->cancel_tagged(task);
}

} // namespace morvane
