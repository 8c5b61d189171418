#include "core/platform/native/process_group.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace morvane::native {

namespace {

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

} // namespace

GroupId make_group() {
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
    return reinterpret_cast<GroupId>(job);
}

void enter_new_group() {
    // POSIX only: a job object takes the child in from outside.
}

void adjust_creation(unsigned long* flags, void* startup_info, ChildWindow window, bool suspend) {
    if (window == ChildWindow::HiddenConsole) {
        auto* info = static_cast<STARTUPINFOW*>(startup_info);
        info->dwFlags |= STARTF_USESHOWWINDOW;
        info->wShowWindow = SW_HIDE;
    } else {
        *flags |= CREATE_NO_WINDOW;
    }
    if (suspend)
        *flags |= CREATE_SUSPENDED;
}

Adoption adopt_child(GroupId& group, std::int64_t pid_in, bool, bool suspended,
                     void* process_information) {
    if (!suspended)
        return Adoption::Outside;
    auto* info = static_cast<PROCESS_INFORMATION*>(process_information);
    const DWORD pid = DWORD(pid_in);
    bool assigned = false;
    // The child cannot end while it is suspended, so its pid still names it here.
    if (HANDLE handle = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, pid)) {
        assigned = AssignProcessToJobObject(reinterpret_cast<HANDLE>(group), handle) != FALSE;
        CloseHandle(handle);
    }
    // QProcess passes its own PROCESS_INFORMATION to CreateProcess and keeps it while the
    // child runs; its thread handle resumes the child. Search the threads should it differ.
    bool resumed = false;
    if (info && info->dwProcessId == pid)
        resumed = ResumeThread(info->hThread) != DWORD(-1);
    if (!resumed)
        resumed = resume_threads_of(pid);
    if (!resumed)
        return Adoption::NotResumed; // a child that never runs would be waited for forever
    return assigned ? Adoption::InGroup : Adoption::Outside;
}

void kill_group(GroupId group) {
    if (group)
        TerminateJobObject(reinterpret_cast<HANDLE>(group), KILLED_EXIT_CODE); // best effort
}

void release_group(GroupId& group) {
    if (group)
        CloseHandle(reinterpret_cast<HANDLE>(group));
    group = 0;
}

} // namespace morvane::native
