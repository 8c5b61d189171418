/*
 * Runs submitted jobs on a fixed set of threads and reports each one's end through a shared
 * completion queue. Submitted jobs wait as items in a deque guarded by the pool mutex, and idle
 * threads sleep on the pool condition while that deque is empty or the pool is paused. A thread
 * runs a job with no lock held. It then stores the state, outcome and error in the job's future
 * under the future's own mutex and pushes the future onto the CompletionQueue, where a consumer
 * collects it with take(). Cancelled jobs are moved out under the pool lock, marked Cancelled and
 * pushed the same way. The destructor shuts down with cancellation and then joins, so the threads,
 * which capture `this`, stop before the pool goes away.
 */
#include "core/engine/worker_pool.h"

#include <QHash>
#include <QThread>
#include <algorithm>
#include <exception>

namespace morvane {

JobFuture::State JobFuture::state() const {
    QMutexLocker hold(&m_);
    return state_;
}

std::optional<JobOutcome> JobFuture::outcome() const {
    QMutexLocker hold(&m_);
    // A Failed or Cancelled job gives no outcome, so its default-constructed outcome_ is never
    // mistaken for a result.
    if (state_ != State::Done)
        return std::nullopt;
    return outcome_;
}

QString JobFuture::error() const {
    QMutexLocker hold(&m_);
    return error_;
}

void CompletionQueue::push(const std::shared_ptr<JobFuture>& f) {
    QMutexLocker hold(&m_);
    done_.push_back(f);
    // Wakes every waiter; each one re-checks the deque, so only one of them gets this future.
    cv_.wakeAll();
}

std::shared_ptr<JobFuture> CompletionQueue::take() {
    QMutexLocker hold(&m_);
    // The loop covers spurious wakeups and a waiter whose item was taken by another caller first.
    while (done_.empty())
        cv_.wait(&m_);
    auto f = done_.front();
    done_.pop_front();
    return f;
}

WorkerPool::WorkerPool(int workers, std::shared_ptr<CompletionQueue> completions)
    : completions_(std::move(completions)) {
    // A zero or negative count still starts one thread.
    for (int i = 0; i < std::max(1, workers); ++i) {
        QThread* t = QThread::create([this] { run(); });
        t->setObjectName(QStringLiteral("render-worker-%1").arg(i));
        threads_.push_back(t);
        t->start();
    }
}

WorkerPool::~WorkerPool() {
    // Cancelling the waiting jobs first means join waits only for jobs already running.
    shutdown(true);
    join();
}

std::shared_ptr<JobFuture> WorkerPool::submit(std::function<JobOutcome()> job, QString* error,
                                              int tag) {
    QMutexLocker hold(&m_);
    if (shut_down_) {
        if (error)
            *error = QStringLiteral("cannot schedule new jobs after shutdown");
        return nullptr;
    }
    auto f = std::make_shared<JobFuture>();
    queue_.push_back({std::move(job), f, tag});
    cv_.wakeOne();
    return f;
}

void WorkerPool::reorder(const QList<int>& tags) {
    QHash<int, int> place;
    for (int i = 0; i < tags.size(); ++i)
        place.insert(tags[i], i);
    // Unlisted tags sort after every listed one. For tags {7,3}, tag 7 gets place 0, tag 3 gets
    // place 1 and any other tag gets place 2. If a tag is listed twice, its later position wins,
    // because insert overwrites.
    const int unlisted = int(tags.size());
    QMutexLocker hold(&m_);
    // A stable sort keeps jobs with equal places, and so jobs of one tag, in their current order.
    std::stable_sort(queue_.begin(), queue_.end(), [&](const Item& a, const Item& b) {
        return place.value(a.tag, unlisted) < place.value(b.tag, unlisted);
    });
}

void WorkerPool::cancel_tagged(int tag) {
    // Items are split off under the pool lock but marked and pushed after it is released. Only the
    // future and queue locks are taken while doing so.
    std::deque<Item> cancelled;
    {
        QMutexLocker hold(&m_);
        std::deque<Item> kept;
        for (Item& it : queue_)
            (it.tag == tag ? cancelled : kept).push_back(std::move(it));
        queue_.swap(kept);
    }
    cancel(cancelled);
}

void WorkerPool::set_paused(bool paused) {
    QMutexLocker hold(&m_);
    paused_ = paused;
    cv_.wakeAll();
}

void WorkerPool::cancel(std::deque<Item>& items) {
    for (Item& it : items) {
        {
            QMutexLocker hold(&it.future->m_);
            it.future->state_ = JobFuture::State::Cancelled;
        }
        // A cancelled job completes like a finished one, so a consumer counting completions sees
        // every submitted job.
        completions_->push(it.future);
    }
}

void WorkerPool::shutdown(bool cancel_pending) {
    std::deque<Item> cancelled;
    {
        QMutexLocker hold(&m_);
        shut_down_ = true;
        if (cancel_pending)
            cancelled.swap(queue_);
        cv_.wakeAll();
    }
    cancel(cancelled);
}

void WorkerPool::join() {
    for (QThread* t : threads_) {
        t->wait();
        delete t;
    }
    threads_.clear();
}

void WorkerPool::run() {
    for (;;) {
        Item it;
        {
            QMutexLocker hold(&m_);
            // A paused pool that is shut down without cancelling still runs what waits.
            while (!shut_down_ && (queue_.empty() || paused_))
                cv_.wait(&m_);
            // The deque can only be empty here after shutdown. After shutdown(false), a non-empty
            // deque keeps being drained even while paused.
            if (queue_.empty())
                return;
            it = std::move(queue_.front());
            queue_.pop_front();
            QMutexLocker f(&it.future->m_);
            // Running is set before the pool lock is released, so a popped job is never seen as
            // Pending.
            it.future->state_ = JobFuture::State::Running;
        }
        JobFuture::State end = JobFuture::State::Done;
        JobOutcome outcome;
        QString error;
        try {
            outcome = it.job();
        } catch (const std::exception& e) {
            end = JobFuture::State::Failed;
            error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            end = JobFuture::State::Failed;
            error = QStringLiteral("unknown error");
        }
        {
            QMutexLocker hold(&it.future->m_);
            it.future->state_ = end;
            it.future->outcome_ = outcome;
            it.future->error_ = error;
        }
        // The future is pushed after its lock is released and its final state is stored, so a
        // taker reads complete fields.
        completions_->push(it.future);
    }
}

} // namespace morvane
