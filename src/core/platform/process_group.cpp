#include "core/platform/process_group.h"

#include <utility>

namespace morvane {

ProcessGroup::~ProcessGroup() {
    release();
}

void ProcessGroup::prepare(QProcess& process, ChildWindow window) {
    release();
    group_ = native::make_group();
    // QProcess offers a different hook on each system: the arguments of CreateProcess on
    // Windows, a function run in the child between fork and exec elsewhere.
#if defined(Q_OS_WIN)
    const bool suspend = group_ != 0;
    const auto previous = process.createProcessArgumentsModifier();
    process.setCreateProcessArgumentsModifier(
        [this, previous, window, suspend](QProcess::CreateProcessArguments* args) {
            if (previous)
                previous(args);
            native::adjust_creation(&args->flags, args->startupInfo, window, suspend);
            suspended_ = suspend;
            info_ = args->processInformation;
        });
#else
    Q_UNUSED(window);
    const auto previous = process.childProcessModifier();
    process.setChildProcessModifier([previous] {
        native::enter_new_group();
        if (previous)
            previous();
    });
#endif
}

bool ProcessGroup::started(QProcess& process) {
    void* info = std::exchange(info_, nullptr);
    const bool suspended = std::exchange(suspended_, false);
    switch (native::adopt_child(group_, process.processId(),
                                process.state() != QProcess::NotRunning, suspended, info)) {
    case native::Adoption::InGroup:
        return true;
    case native::Adoption::Outside:
        return false;
    case native::Adoption::NotResumed:
        // A child that never runs would be waited for forever.
        process.kill();
        return false;
    }
    return false;
}

void ProcessGroup::kill() {
    native::kill_group(group_);
}

void ProcessGroup::release() {
    native::release_group(group_);
    info_ = nullptr;
    suspended_ = false;
}

bool start_child(QProcess& child, ProcessGroup& group, const QString& program,
                 const QStringList& arguments, ChildWindow window) {
    group.prepare(child, window);
    child.start(program, arguments, QIODevice::ReadOnly);
    if (!child.waitForStarted(-1))
        return false;
    group.started(child); // without a group of its own only the child itself can be ended
    return true;
}

QString start_detached_child(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
#if defined(Q_OS_WIN)
    // A group of its own, so that Ctrl+C in Morvane's console does not reach it.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* a) {
        a->flags |= 0x00000200; // CREATE_NEW_PROCESS_GROUP
    });
#endif
    // On POSIX, QProcess starts a detached program in a session of its own (setsid), so it is
    // in a process group of its own.
    if (!process.startDetached())
        return process.errorString();
    return {};
}

} // namespace morvane
