#include "core/batch/estimator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvane {

void Estimator::clear() {
    items_.clear();
    order_.clear();
    ended_seconds_ = 0.0;
    ended_frames_ = 0;
}

void Estimator::add_waiting(TaskId id, long long frames, std::optional<double> prior) {
    Item t;
    t.full = std::max(0LL, frames);
    t.frames = t.full;
    if (prior && std::isfinite(*prior) && *prior >= 0)
        t.prior = prior;
    items_.insert(id, t);
    order_.removeAll(id);
    order_.append(id);
}

void Estimator::start(TaskId id, long long frames, double now) {
    auto it = items_.find(id);
    if (it == items_.end()) {
        add_waiting(id, frames, std::nullopt);
        it = items_.find(id);
    }
    Item& t = *it;
    if (t.state != Item::State::Running) {
        t.started = now;
        t.earlier.reset();
    } else if (const auto r = rate(t, now)) {
        // A retry (after a licence wait, say) is told by the pace of the attempt before.
        t.earlier = 1.0 / *r;
    }
    t.state = Item::State::Running;
    t.frames = std::max(0LL, frames);
    t.base = t.counted;
    t.attempt = now;
    t.first_frame.reset();
    t.first_count = 0;
}

void Estimator::frames(TaskId id, long long counted, double now) {
    const auto it = items_.find(id);
    if (it == items_.end() || it->state != Item::State::Running)
        return;
    it->counted = std::max(it->counted, counted);
    if (!it->first_frame) {
        it->first_frame = now;
        it->first_count = it->counted - it->base;
    }
}

void Estimator::finish(TaskId id, double now) {
    const auto it = items_.find(id);
    if (it == items_.end() || it->state == Item::State::Ended)
        return;
    if (it->state == Item::State::Running && it->counted > 0) {
        ended_seconds_ += std::max(0.0, now - it->started);
        ended_frames_ += it->counted;
    }
    it->state = Item::State::Ended;
}

void Estimator::remove(TaskId id) {
    items_.remove(id);
    order_.removeAll(id);
}

bool Estimator::running(TaskId id) const {
    const auto it = items_.constFind(id);
    return it != items_.constEnd() && it->state == Item::State::Running;
}

std::optional<double> Estimator::elapsed(TaskId id, double now) const {
    if (!running(id))
        return std::nullopt;
    return std::max(0.0, now - items_.value(id).started);
}

std::optional<double> Estimator::rate(const Item& t, double now) const {
    if (!t.first_frame)
        return std::nullopt;
    // Frames since the first report over the time since it: the wait for the first frame
    // (loading, plug-ins) is not part of the pace, and a silence slows the pace as it goes on.
    const long long since = t.counted - t.base - t.first_count;
    const double seconds = now - *t.first_frame;
    if (since <= 0 || seconds <= 0)
        return std::nullopt;
    return double(since) / seconds;
}

std::optional<double> Estimator::task_left(TaskId id, double now) const {
    const auto it = items_.constFind(id);
    if (it == items_.constEnd() || it->state != Item::State::Running)
        return std::nullopt;
    const Item& t = *it;
    const long long rest = std::max(0LL, t.frames - (t.counted - t.base));
    if (const auto r = rate(t, now))
        return double(rest) / *r;
    if (!t.earlier && !t.prior)
        return std::nullopt;
    // A retry renders only some of the frames: at the pace of the attempt before, else its
    // share of the prior.
    const double whole = t.earlier ? *t.earlier * double(t.frames)
                         : t.full > 0 && t.frames < t.full
                             ? *t.prior * double(t.frames) / double(t.full)
                             : *t.prior;
    const double left = whole - (now - t.attempt);
    // Past the prior nothing tells how much longer it takes.
    if (left <= 0)
        return std::nullopt;
    return left;
}

std::optional<double> Estimator::seconds_per_frame(double now) const {
    double seconds = ended_seconds_;
    long long frames = ended_frames_;
    double rates = 0.0;
    int measured = 0;
    for (const Item& t : items_) {
        if (t.state != Item::State::Running)
            continue;
        if (const auto r = rate(t, now)) {
            rates += 1.0 / *r;
            ++measured;
        }
    }
    // Ended tasks count by their whole time (a worker was busy with them all along); running
    // ones by their pace so far.
    if (frames > 0 && measured > 0)
        return (seconds / double(frames) + rates / measured) / 2.0;
    if (frames > 0)
        return seconds / double(frames);
    if (measured > 0)
        return rates / measured;
    return std::nullopt;
}

std::optional<double> Estimator::batch_left(double now) const {
    std::vector<double> busy; // per worker, seconds until it is free
    QList<double> waiting;
    std::optional<double> per_frame;
    bool per_frame_asked = false;
    for (TaskId id : order_) {
        const Item& t = items_[id];
        if (t.state == Item::State::Running) {
            const auto left = task_left(id, now);
            if (!left)
                return std::nullopt;
            busy.push_back(*left);
        } else if (t.state == Item::State::Waiting) {
            if (t.prior) {
                waiting.append(*t.prior);
                continue;
            }
            if (!std::exchange(per_frame_asked, true))
                per_frame = seconds_per_frame(now);
            if (!per_frame)
                return std::nullopt;
            waiting.append(*per_frame * double(t.frames));
        }
    }
    if (busy.empty() && waiting.isEmpty())
        return std::nullopt;
    // Every running task holds a worker, even beyond the count (chunks of one task).
    const size_t workers =
        workers_ > 0 ? std::max(busy.size(), size_t(workers_)) : busy.size() + waiting.size();
    busy.resize(workers, 0.0);
    for (double seconds : std::as_const(waiting)) {
        const auto free = std::min_element(busy.begin(), busy.end());
        *free += seconds;
    }
    return *std::max_element(busy.begin(), busy.end());
}

} // namespace morvane
