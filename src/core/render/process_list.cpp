#include "core/render/process_list.h"

#include <algorithm>

namespace morvane {

ChildHandle::ChildHandle(QProcess* process, ProcessGroup* group)
    : process_(process), group_(group) {}

void ChildHandle::kill() {
    QMutexLocker hold(&mutex_);
    if (detached_.load() || !process_)
        return;
    // Runs on the process's own thread; dropped by Qt if the process is gone by then.
    QMetaObject::invokeMethod(
        process_.data(),
        [p = process_, g = group_] {
            if (p && p->state() != QProcess::NotRunning) {
                // Qt still counts the child as running: the group's id is not free for reuse.
                if (g)
                    g->kill();
                p->kill();
            }
        },
        Qt::QueuedConnection);
}

void ChildHandle::detach() {
    QMutexLocker hold(&mutex_);
    detached_.store(true);
    process_.clear();
}

bool ChildHandle::running() const {
    return !detached_.load();
}

void ProcessList::add(const std::shared_ptr<ChildHandle>& child) {
    {
        QMutexLocker hold(&lock_);
        children_.push_back(child);
    }
    if (parent_)
        parent_->add(child);
}

void ProcessList::remove(const std::shared_ptr<ChildHandle>& child) {
    {
        QMutexLocker hold(&lock_);
        children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    }
    if (parent_)
        parent_->remove(child);
}

void ProcessList::kill_all() {
    QMutexLocker hold(&lock_);
    for (const auto& child : children_) {
        if (child && child->running())
            child->kill();
    }
}

void ProcessList::clear() {
    QMutexLocker hold(&lock_);
    children_.clear();
}

int ProcessList::size() const {
    QMutexLocker hold(&lock_);
    return int(children_.size());
}

} // namespace morvane
