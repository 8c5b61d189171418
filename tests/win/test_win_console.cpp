// The console: its width and modes, and Ctrl+C and Ctrl+Break turned into termination requests.
// Console events go to every process of a console, so the checks that need one run in a child
// of this program with a console of its own (no window: CREATE_NO_WINDOW), whose output is
// this program's.

#include "core/platform/console.h"
#include "core/platform/native/termination_signals.h"
#include "win_test.h"

#include <csignal>
#include <cstdio>
#include <io.h>
#include <string>

using namespace morvane;

namespace {

// What the child exits with when a Ctrl+C that should end it did not.
constexpr int SURVIVED = 7;
constexpr int SIGBREAK_NUMBER = 21; // Ctrl+Break, as the C runtime numbers it

// What the sink received, written on the system's handler thread.
struct Received {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    volatile LONG count = 0;
    int last = 0;
    DWORD thread = 0;
    void* context = nullptr;
};

void sink(int number, void* context) {
    auto* received = static_cast<Received*>(context);
    received->last = number;
    received->thread = GetCurrentThreadId();
    received->context = context;
    InterlockedIncrement(&received->count);
    SetEvent(received->event);
}

// Sends `event` to this console and waits for the sink to have received `count` requests.
bool deliver(DWORD event, Received& received, LONG count) {
    if (!GenerateConsoleCtrlEvent(event, 0))
        return false;
    const ULONGLONG until = GetTickCount64() + 10000;
    while (received.count < count && GetTickCount64() < until)
        WaitForSingleObject(received.event, 100);
    return received.count == count;
}

// Sends a Ctrl+C that should take its default action and end this process.
int end_by_ctrl_c() {
    if (wintest::failures > 0)
        return 1;
    wintest::note("a Ctrl+C that ends the process");
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    Sleep(10000);
    return SURVIVED;
}

void console_has_width_and_modes() {
    std::printf("console_has_width_and_modes\n");
    // Read and write, as a console's own output handle is: GetConsoleMode needs both.
    std::FILE* console = _wfopen(L"CONOUT$", L"r+");
    if (!CHECK(console != nullptr))
        return;
    CHECK(is_terminal(console));
    const int width = terminal_width(console);
    wintest::note("width %d", width);
    CHECK(width > 0);
    enable_terminal_sequences(console);
    DWORD mode = 0;
    CHECK(GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(console))), &mode));
    CHECK((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0);
    use_utf8_console_output();
    CHECK(GetConsoleOutputCP() == CP_UTF8);
    std::fclose(console);
}

// In the child: the first Ctrl+C is a request, the second takes its default action.
int first_request_only() {
    console_has_width_and_modes();
    std::printf("first_ctrl_c_is_a_request\n");
    Received received;
    CHECK(native::watch_termination_signals(false, sink, &received) == -1);
    CHECK(deliver(CTRL_C_EVENT, received, 1));
    CHECK(received.last == SIGINT);
    CHECK(received.context == &received);
    CHECK(received.thread != 0 && received.thread != GetCurrentThreadId());
    return end_by_ctrl_c();
}

// In the child: every request is handed over until the watch ends.
int every_request() {
    std::printf("every_ctrl_c_is_a_request_until_unwatched\n");
    Received received;
    CHECK(native::watch_termination_signals(true, sink, &received) == -1);
    for (LONG n = 1; n <= 3; ++n)
        CHECK(deliver(CTRL_C_EVENT, received, n));
    CHECK(received.last == SIGINT);
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) && wintest::under_wine()) {
        wintest::note("GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT) failed: error %lu",
                      GetLastError());
        wintest::skip("Ctrl+Break under Wine, whose console sends Ctrl+C only");
    } else {
        const ULONGLONG until = GetTickCount64() + 10000;
        while (received.count < 4 && GetTickCount64() < until)
            WaitForSingleObject(received.event, 100);
        CHECK(received.count == 4);
        CHECK(received.last == SIGBREAK_NUMBER);
    }
    CHECK(native::read_termination_signal(-1) == -1);
    native::unwatch_termination_signals();
    native::close_termination_watch();
    native::ignore_broken_pipe();
    return end_by_ctrl_c();
}

// Runs this program with `mode` in a console of its own; its exit code.
DWORD run_child(const wchar_t* mode) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = wintest::quoted(self) + L" " + mode;
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {startup.hStdOutput, startup.hStdError})
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION child;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &child))
        return DWORD(-1);
    const bool ended = wintest::ends_within(child.hProcess, 60000);
    wintest::end_process(child.hProcess);
    const DWORD code = ended ? wintest::exit_code(child.hProcess) : DWORD(-2);
    wintest::close_process(child);
    wintest::note("the child exited with 0x%lx", code);
    return code;
}

// The default action of Ctrl+C: Windows ends the process with STATUS_CONTROL_C_EXIT, Wine's
// default handler with 0.
bool ended_by_ctrl_c(DWORD code) {
    return code == DWORD(STATUS_CONTROL_C_EXIT) || (wintest::under_wine() && code == 0);
}

void file_is_no_terminal() {
    std::printf("file_is_no_terminal\n");
    wintest::TempFolder folder;
    std::FILE* file = _wfopen(folder.file(L"out.txt").c_str(), L"w");
    if (!CHECK(file != nullptr))
        return;
    CHECK(!is_terminal(file));
    CHECK(terminal_width(file) == 80);
    enable_terminal_sequences(file); // nothing to change on a file
    std::fclose(file);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "first")
        return first_request_only();
    if (mode == "every")
        return every_request();

    file_is_no_terminal();
    std::printf("second_ctrl_c_ends_the_program\n");
    CHECK(ended_by_ctrl_c(run_child(L"first")));
    std::printf("ctrl_c_after_unwatch_ends_the_program\n");
    CHECK(ended_by_ctrl_c(run_child(L"every")));
    wintest::skip("the console's close event: no program can send it (closing the console "
                  "window does)");
    return wintest::finish();
}
