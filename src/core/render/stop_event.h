#pragma once

#include <atomic>

namespace morvane {

// Thread-safe flag that says a batch, or one task of it, has been stopped. A task's flag also
// reads as set once the batch's flag (its parent) is.
class StopEvent {
public:
    StopEvent() = default;
    explicit StopEvent(const StopEvent* parent) : parent_(parent) {}
    StopEvent(const StopEvent&) = delete;
    StopEvent& operator=(const StopEvent&) = delete;

    void set() { flag_.store(true, std::memory_order_release); }
    void clear() { flag_.store(false, std::memory_order_release); }
    bool is_set() const {
        return flag_.load(std::memory_order_acquire) || (parent_ && parent_->is_set());
    }

private:
    std::atomic<bool> flag_{false};
    const StopEvent* parent_ = nullptr;
};

} // namespace morvane
