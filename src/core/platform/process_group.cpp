#include "core/platform/process_group.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace morvane {

namespace {

#if defined(_WIN32)
// The exit code that QProcess::kill() gives, so that a child ended through its job still
// counts as killed.
constexpr UINT KILLED_EXIT_CODE = 0xf291;

// Resumes the threads of the suspended process `pid`; true when one was resumed.
bool resume_threads_of(DWORD pid) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return false;
    bool resumed = false;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    if (Thread32First(snap, &entry)) {
        do {
            if (entry.th32OwnerProcessID == pid) {
                if (HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
                    if (ResumeThread(thread) != DWORD(-1))
                        resumed = true;
                    CloseHandle(thread);
                }
            }
            entry.dwSize = sizeof entry;
        } while (Thread32Next(snap, &entry));
    }
    CloseHandle(snap);
    return resumed;
}
#endif

} // namespace

ProcessGroup::~ProcessGroup() {
    release();
}

void ProcessGroup::prepare(QProcess& process) {
    release();
#if defined(_WIN32)
    HANDLE job = CreateJobObjectW(nullptr, nullptr); // not inheritable: only we hold it
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        ZeroMemory(&limits, sizeof limits);
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                     DWORD(sizeof limits))) {
            CloseHandle(job);
            job = nullptr;
        }
    }
    job_ = job;
    const bool suspend = job != nullptr;
    const auto previous = process.createProcessArgumentsModifier();
    process.setCreateProcessArgumentsModifier(
        [this, previous, suspend](QProcess::CreateProcessArguments* args) {
            if (previous)
                previous(args);
            if (suspend) {
                args->flags |= CREATE_SUSPENDED;
                suspended_ = true;
            }
            info_ = args->processInformation;
        });
#else
    const auto previous = process.childProcessModifier();
    process.setChildProcessModifier([previous] {
        // In the child between fork and exec: a new session makes the child the leader of
        // a new process group whose id is its pid.
        ::setsid();
        if (previous)
            previous();
    });
#endif
}

bool ProcessGroup::started(QProcess& process) {
#if defined(_WIN32)
    auto* info = static_cast<PROCESS_INFORMATION*>(info_);
    info_ = nullptr;
    if (!suspended_)
        return false;
    suspended_ = false;
    const DWORD pid = DWORD(process.processId());
    bool assigned = false;
    // The child cannot end while it is suspended, so its pid still names it here.
    if (HANDLE handle = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, pid)) {
        assigned = AssignProcessToJobObject(static_cast<HANDLE>(job_), handle) != FALSE;
        CloseHandle(handle);
    }
    // QProcess passes its own PROCESS_INFORMATION to CreateProcess and keeps it while the
    // child runs; its thread handle resumes the child. Search the threads should it differ.
    bool resumed = false;
    if (info && info->dwProcessId == pid)
        resumed = ResumeThread(info->hThread) != DWORD(-1);
    if (!resumed)
        resumed = resume_threads_of(pid);
    if (!resumed) {
        // A child that never runs would be waited for forever.
        process.kill();
        return false;
    }
    return assigned;
#else
    pgid_ = process.state() != QProcess::NotRunning ? process.processId() : 0;
    return pgid_ > 1;
#endif
}

void ProcessGroup::kill() {
#if defined(_WIN32)
    if (job_)
        TerminateJobObject(static_cast<HANDLE>(job_), KILLED_EXIT_CODE); // best effort
#else
    // Never 0 or 1 here: kill(0, …) and kill(-1, …) would reach our own group or everything.
    if (pgid_ > 1)
        ::kill(-static_cast<pid_t>(pgid_), SIGKILL); // best effort: ESRCH once the group is empty
#endif
}

void ProcessGroup::release() {
#if defined(_WIN32)
    if (job_)
        CloseHandle(static_cast<HANDLE>(job_));
    job_ = nullptr;
    info_ = nullptr;
    suspended_ = false;
#else
    pgid_ = 0;
#endif
}

} // namespace morvane
