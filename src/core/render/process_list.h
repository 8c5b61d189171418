#pragma once

#include "core/platform/process_group.h"

#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <atomic>
#include <memory>
#include <vector>

namespace morvane {

// A handle on one running child that any thread may kill. The QProcess itself stays with its
// owning thread: kill() only posts the request to that thread, so it can never reach a
// process id that has already been reaped and reused.
class ChildHandle {
public:
    // `group`, when given, is the child's process group; it must outlive `process`.
    explicit ChildHandle(QProcess* process, ProcessGroup* group = nullptr);

    // Asks the owner to kill the child and its whole group; harmless once the child has ended.
    void kill();
    // Called by the owner before the process object goes away.
    void detach();
    bool running() const;

private:
    mutable QMutex mutex_;
    QPointer<QProcess> process_;
    ProcessGroup* group_ = nullptr;
    std::atomic<bool> detached_{false};
};

// The running Nuke children of a batch, or of one task of it, guarded by its own lock. A task's
// list hands every child on to the batch's list too, so that either can end it.
class ProcessList {
public:
    ProcessList() = default;
    explicit ProcessList(ProcessList* parent) : parent_(parent) {}
    ProcessList(const ProcessList&) = delete;
    ProcessList& operator=(const ProcessList&) = delete;

    void add(const std::shared_ptr<ChildHandle>& child);
    void remove(const std::shared_ptr<ChildHandle>& child);
    // Kills every child still running; a failure for one does not spare the others.
    void kill_all();
    void clear();
    int size() const;

private:
    mutable QMutex lock_;
    std::vector<std::shared_ptr<ChildHandle>> children_;
    ProcessList* parent_ = nullptr;
};

} // namespace morvane
