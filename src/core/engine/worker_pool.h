#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace morvane {

// What a finished job gives back: the row it rendered and the seconds it took.
struct JobOutcome {
    int row = 0;
    double seconds = 0.0;
};

// The handle of one submitted job.
class JobFuture {
public:
    enum class State { Pending, Running, Done, Failed, Cancelled };
    State state() const;
    // The outcome of a job that ended normally.
    std::optional<JobOutcome> outcome() const;
    // The failure text of a job that threw, empty for a cancelled one.
    QString error() const;

private:
    friend class WorkerPool;
    mutable QMutex m_;
    State state_ = State::Pending;
    JobOutcome outcome_;
    QString error_;
};

// Futures in the order their jobs end.
class CompletionQueue {
public:
    void push(const std::shared_ptr<JobFuture>& f);
    // Blocks until a job has ended.
    std::shared_ptr<JobFuture> take();

private:
    QMutex m_;
    QWaitCondition cv_;
    std::deque<std::shared_ptr<JobFuture>> done_;
};

// A fixed number of worker threads running jobs in submission order, or in the order `reorder`
// gives. Each job carries a tag (the task it belongs to): waiting jobs can be reordered and
// cancelled by tag. A paused pool starts nothing new. Shutting down never waits; it can cancel
// the jobs that have not started, which then complete at once.
class WorkerPool {
public:
    WorkerPool(int workers, std::shared_ptr<CompletionQueue> completions);
    ~WorkerPool(); // joins the threads
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a job; nullptr with `error` set once the pool has been shut down.
    std::shared_ptr<JobFuture> submit(std::function<JobOutcome()> job, QString* error, int tag = 0);
    // Waiting jobs start in the order of their tags in `tags`; jobs whose tag is not listed
    // follow, in their present order. Jobs of one tag keep their order.
    void reorder(const QList<int>& tags);
    // Cancels the waiting jobs of `tag`: they complete at once, cancelled.
    void cancel_tagged(int tag);
    // While paused, running jobs go on and no waiting job starts.
    void set_paused(bool paused);
    void shutdown(bool cancel_pending);
    // Waits for the threads to end; call after shutdown.
    void join();

private:
    void run();

    struct Item {
        std::function<JobOutcome()> job;
        std::shared_ptr<JobFuture> future;
        int tag = 0;
    };
    void cancel(std::deque<Item>& items);
    QMutex m_;
    QWaitCondition cv_;
    std::deque<Item> queue_;
    bool shut_down_ = false;
    bool paused_ = false;
    std::shared_ptr<CompletionQueue> completions_;
    std::vector<QThread*> threads_;
};

} // namespace morvane
