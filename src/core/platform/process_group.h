#pragma once

#include "core/platform/native/process_group.h"

#include <QProcess>
#include <QStringList>
#include <QtGlobal>

namespace morvane {

using native::ChildWindow;

// Runs one child process in a process group of its own (POSIX: a new session, so the group id
// is the child's pid) or in a job object that kills its processes when it is closed (Windows),
// so that ending the child also ends whatever the child started: the Nuke behind a wrapper
// script, helpers Nuke spawns, grandchildren left behind by a wrapper that has exited.
//
// Use from the thread that owns the QProcess, in this order: start_child() (which calls
// prepare() before QProcess::start() and started() once it has succeeded), kill() whenever the
// child is to end (also once more after it has exited), release() or the destructor at the end. The
// group must outlive the QProcess's start().
class ProcessGroup {
public:
    ProcessGroup() = default;
    // Releases the group (see release()).
    ~ProcessGroup();
    Q_DISABLE_COPY_MOVE(ProcessGroup)

    // Sets `process` up so that its next start() puts the child into a new group (POSIX) or
    // starts it suspended for the job, its console window out of sight as `window` says
    // (Windows). Modifiers already set on `process` are kept and still run.
    void prepare(QProcess& process, ChildWindow window);
    // Call once start() has succeeded: records the group; on Windows assigns the suspended
    // child to the job and then lets it run, so that nothing it starts escapes the job.
    // Returns false when the child could not be put into a group of its own: it then runs all
    // the same (on Windows it is killed if it could not be resumed), and only the caller's
    // QProcess::kill() reaches it.
    bool started(QProcess& process);
    // Ends every process still in the group; harmless when none is left or after release().
    // On POSIX the group's id is the leader's pid, which cannot name another group while the
    // leader is unreaped or any member lives. Qt reaps the leader when it reports the end on
    // the owning thread (on Linux with pidfds; elsewhere its SIGCHLD handler may reap it
    // earlier), so call this on the owning thread before the QProcess reports the end, and
    // once right after it for what the leader left behind: the members keep the id reserved,
    // and an empty group is only ever named again after a full turn of the pid space.
    void kill();
    // Forgets the group. On Windows the job handle is closed, which ends what is still in it.
    void release();

private:
    native::GroupId group_ = 0;
    void* info_ = nullptr; // Windows: the PROCESS_INFORMATION that QProcess filled in
    bool suspended_ = false;
};

// Starts `program` in `child` (read-only, as set up by the caller) the one way every child of
// this program starts: in `group` of its own (see ProcessGroup), its console window out of
// sight on Windows. Waits for the start; false when the program could not be started
// (child.errorString() says why). A child that could not be put into a group of its own still
// runs, and only the caller's QProcess::kill() reaches it.
bool start_child(QProcess& child, ProcessGroup& group, const QString& program,
                 const QStringList& arguments, ChildWindow window);

// Starts `program` detached: not waited for, left running when Morvane ends (a viewer, like the
// desktop's default application), in a process group of its own so that no signal for Morvane's
// group reaches it (a new session on POSIX, a new process group on Windows), its standard
// streams on the null device. Empty on success, else why it did not start.
QString start_detached_child(const QString& program, const QStringList& arguments);

} // namespace morvane
