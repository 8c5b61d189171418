#pragma once

#include "core/render/render_job.h"

#include <QHash>
#include <QList>
#include <optional>

namespace morvane {

// How long the tasks of a batch still take, from what they reported so far. Pure bookkeeping
// over seconds on the caller's steady clock, so that a test can drive it with any clock.
//
// A running task's time left comes from its frames per second since its first frame; before
// a rate can be measured, from the pace of its earlier attempts, else from a prior (the seconds its
// last finished render of the same script, range and node took), else nothing is known. The batch's
// time left lays the running tasks' time left and the waiting tasks' durations over the workers, in
// queue order.
class Estimator {
public:
    // 0 (or less): every task runs at once, as on a farm.
    void set_workers(int workers) { workers_ = workers; }
    int workers() const { return workers_; }
    // Forgets every task.
    void clear();

    // A task joins the queue with `frames` to render; `prior` the seconds its last finished
    // render took, when known. A task already known goes back to waiting.
    void add_waiting(TaskId id, long long frames, std::optional<double> prior);
    // An attempt starts at `now` over `frames` frames: the first over the whole range, a retry
    // over the frames it renders again.
    void start(TaskId id, long long frames, double now);
    // The task has counted `counted` frames in all (its attempts together) by `now`.
    void frames(TaskId id, long long counted, double now);
    // The task has ended at `now`: it leaves the queue, and what it took tells the batch's pace.
    void finish(TaskId id, double now);
    // The task left the batch.
    void remove(TaskId id);

    bool running(TaskId id) const;
    // Seconds since the task's first attempt started; none unless it runs.
    std::optional<double> elapsed(TaskId id, double now) const;
    // Seconds the running task still takes; none when nothing tells.
    std::optional<double> task_left(TaskId id, double now) const;
    // Seconds until every waiting and running task has ended; none when a task's time is not
    // known, or nothing is left.
    std::optional<double> batch_left(double now) const;

private:
    struct Item {
        enum class State { Waiting, Running, Ended } state = State::Waiting;
        long long full = 0;   // frames of the whole range
        long long frames = 0; // frames of the attempt running
        long long base = 0;   // frames counted before the attempt
        long long counted = 0;
        std::optional<double> prior;
        std::optional<double> earlier;     // seconds a frame took in the attempts before
        double started = 0.0;              // the first attempt
        double attempt = 0.0;              // the attempt running
        std::optional<double> first_frame; // when the attempt's first frames came
        long long first_count = 0;         // frames counted by then
    };
    // Frames per second of the running attempt; none before two reports of frames.
    std::optional<double> rate(const Item& t, double now) const;
    // Seconds one frame takes in this batch so far; none before any frame.
    std::optional<double> seconds_per_frame(double now) const;

    QHash<TaskId, Item> items_;
    QList<TaskId> order_; // queue order
    int workers_ = 0;
    double ended_seconds_ = 0.0; // of ended tasks that rendered frames
    long long ended_frames_ = 0;
};

} // namespace morvane
