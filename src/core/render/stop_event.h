#pragma once

#include <atomic>

namespace morvane {

// Thread-safe flag that says a batch has been stopped.
class StopEvent {
public:
    void set() { flag_.store(true, std::memory_order_release); }
    void clear() { flag_.store(false, std::memory_order_release); }
    bool is_set() const { return flag_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> flag_{false};
};

} // namespace morvane
