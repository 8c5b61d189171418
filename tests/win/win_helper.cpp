// The children that the tests of the Windows files start:
//   win_helper sleep                  waits a minute, then ends
//   win_helper tree PIDFILE           a render's process: starts a grandchild (sleep), writes
//                                     "<own pid> <grandchild pid>" to PIDFILE, waits a minute
//   win_helper hold PIDFILE exit|wait the program holding a job: starts "tree PIDFILE" in a job
//                                     that kills on close, then waits (wait) or, once
//                                     PIDFILE.go exists, returns (exit)
//   win_helper console FILE           writes "window=<0|1> visible=<0|1>" of its console
//   win_helper pipe NAME              connects to the named pipe NAME and waits a minute
// Nothing it starts outlives a minute, whatever becomes of the test.

#include "core/platform/native/process_group.h"
#include "win_test.h"
#include "win_tree.h"

#include <string>

using namespace morvane::native;

namespace {

constexpr DWORD LIFETIME_MS = 60000;

std::wstring argument(int argc, wchar_t** argv, int index) {
    return index < argc ? std::wstring(argv[index]) : std::wstring();
}

int tree(const std::wstring& pidfile) {
    std::wstring command = wintest::quoted(wintest::helper_program()) + L" sleep";
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION grandchild;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &grandchild))
        return 2;
    const std::string pids =
        std::to_string(GetCurrentProcessId()) + " " + std::to_string(grandchild.dwProcessId);
    wintest::close_process(grandchild);
    if (!wintest::publish_file(pidfile, pids))
        return 3;
    Sleep(LIFETIME_MS);
    return 0;
}

int hold(const std::wstring& pidfile, const std::wstring& mode) {
    GroupId group = make_group();
    if (!group)
        return 2;
    PROCESS_INFORMATION child;
    if (!wintest::start_tree(pidfile, true, child))
        return 3;
    if (adopt_child(group, child.dwProcessId, true, true, &child) != Adoption::InGroup) {
        TerminateProcess(child.hProcess, 1);
        return 4;
    }
    wintest::close_process(child);
    if (!wintest::wait_for_file(pidfile, 20000))
        return 5;
    if (mode == L"exit") {
        // Returns without releasing the group: the system closes the job with the process.
        return wintest::wait_for_file(pidfile + L".go", LIFETIME_MS) ? 0 : 6;
    }
    Sleep(LIFETIME_MS);
    return 0;
}

int console(const std::wstring& file) {
    const HWND window = GetConsoleWindow();
    const bool visible = window && IsWindowVisible(window);
    const std::string text =
        std::string("window=") + (window ? "1" : "0") + " visible=" + (visible ? "1" : "0");
    return wintest::publish_file(file, text) ? 0 : 2;
}

int pipe(const std::wstring& name) {
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 2;
    Sleep(LIFETIME_MS);
    CloseHandle(h);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argument(argc, argv, 1);
    if (mode == L"sleep") {
        Sleep(LIFETIME_MS);
        return 0;
    }
    if (mode == L"tree")
        return tree(argument(argc, argv, 2));
    if (mode == L"hold")
        return hold(argument(argc, argv, 2), argument(argc, argv, 3));
    if (mode == L"console")
        return console(argument(argc, argv, 2));
    if (mode == L"pipe")
        return pipe(argument(argc, argv, 2));
    return 9;
}
