#pragma once

#include <QProcess>
#include <QtGlobal>

namespace morvane {

// Runs one child process in a process group of its own (POSIX: a new session, so the group id
// is the child's pid) or in a job object that kills its processes when it is closed (Windows),
// so that ending the child also ends whatever the child started: the Nuke behind a wrapper
// script, helpers Nuke spawns, grandchildren left behind by a wrapper that has exited.
//
// Use from the thread that owns the QProcess, in this order: prepare() before start(),
// started() once start() has succeeded, kill() whenever the child is to end (also once more
// after it has exited), release() or the destructor at the end. The group must outlive the
// QProcess's start().
class ProcessGroup {
public:
    ProcessGroup() = default;
    // Releases the group (see release()).
    ~ProcessGroup();
    Q_DISABLE_COPY_MOVE(ProcessGroup)

    // Sets `process` up so that its next start() puts the child into a new group (POSIX) or
    // starts it suspended for the job (Windows). Modifiers already set on `process` are kept
    // and still run.
    void prepare(QProcess& process);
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
#if defined(_WIN32)
    void* job_ = nullptr;  // HANDLE of the job object
    void* info_ = nullptr; // PROCESS_INFORMATION that QProcess filled in
    bool suspended_ = false;
#else
    qint64 pgid_ = 0;
#endif
};

} // namespace morvane
