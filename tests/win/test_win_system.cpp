// The machine and the process: processor and memory figures, DPI awareness, and what the single
// instance asks of the system (the peer of a named pipe, ending a process it names).

#include "core/platform/dpi_awareness.h"
#include "core/platform/native/single_instance.h"
#include "core/platform/native/system_metrics.h"
#include "core/platform/system_metrics.h"
#include "win_test.h"

#include <cstdio>
#include <string>

using namespace morvane;

namespace {

void machine_figures_are_read() {
    std::printf("machine_figures_are_read\n");
    std::uint64_t idle0 = 0, total0 = 0, idle1 = 0, total1 = 0;
    CHECK(native::read_cpu_ticks(idle0, total0));
    const ULONGLONG until = GetTickCount64() + 200;
    volatile unsigned spin = 0;
    while (GetTickCount64() < until)
        spin = spin + 1;
    CHECK(native::read_cpu_ticks(idle1, total1));
    wintest::note("ticks: idle %llu of %llu, then %llu of %llu", (unsigned long long)idle0,
                  (unsigned long long)total0, (unsigned long long)idle1,
                  (unsigned long long)total1);
    CHECK(idle0 <= total0 && idle1 <= total1);
    CHECK(total1 > total0);
    CHECK(idle1 >= idle0);

    const std::optional<int> cores = physical_cores();
    wintest::note("physical cores: %d", cores.value_or(-1));
    CHECK(cores.has_value() && *cores >= 1 && *cores <= 4096);
    const std::optional<double> memory = memory_percent();
    wintest::note("memory: %.0f%%", memory.value_or(-1));
    CHECK(memory.has_value() && *memory >= 0 && *memory <= 100);
}

void process_becomes_dpi_aware() {
    std::printf("process_becomes_dpi_aware\n");
    const HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (!CHECK(shcore != nullptr))
        return;
    using GetAwareness = HRESULT(WINAPI*)(HANDLE, int*);
    const auto get = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetProcessDpiAwareness")));
    int before = -1;
    CHECK(get && SUCCEEDED(get(nullptr, &before)));
    request_dpi_awareness();
    int after = -1;
    CHECK(get && SUCCEEDED(get(nullptr, &after)));
    wintest::note("awareness %d before the request, %d after", before, after);
    if (before != 0 && wintest::under_wine()) {
        // Wine makes every process aware of each monitor's DPI before it asks for anything,
        // and then refuses the request (E_ACCESSDENIED), as Windows does once it is set.
        wintest::skip("the request for system DPI awareness under Wine, which has set it");
        CHECK(after == before);
    } else {
        CHECK(before == 0); // PROCESS_DPI_UNAWARE: no manifest says otherwise
        CHECK(after == 1);  // PROCESS_SYSTEM_DPI_AWARE
    }
    FreeLibrary(shcore);
}

void pipe_peer_is_this_user() {
    std::printf("pipe_peer_is_this_user\n");
    CHECK(!native::server_names_are_paths());
    const std::wstring name =
        L"\\\\.\\pipe\\morvane-win-test-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (!CHECK(server != INVALID_HANDLE_VALUE))
        return;
    // The client is another process, as a second start of the program is.
    std::wstring command =
        wintest::quoted(wintest::helper_program()) + L" pipe " + wintest::quoted(name);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION client;
    if (CHECK(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &client))) {
        const bool connected =
            ConnectNamedPipe(server, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
        CHECK(connected);
        const auto descriptor = reinterpret_cast<std::intptr_t>(server);
        CHECK(native::peer_is_user(descriptor, true, -1));
        // A test playing another user is refused.
        CHECK(!native::peer_is_user(descriptor, true, 0));
        CHECK(!native::peer_is_user(descriptor, true, 1000));
        wintest::end_process(client.hProcess);
        wintest::close_process(client);
    }
    CloseHandle(server);
    // Not a pipe at all.
    CHECK(!native::peer_is_user(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE), true, -1));
}

void end_process_asks_the_owner_again() {
    std::printf("end_process_asks_the_owner_again\n");
    const auto start_sleeper = [](PROCESS_INFORMATION& child) {
        std::wstring command = wintest::quoted(wintest::helper_program()) + L" sleep";
        STARTUPINFOW startup;
        ZeroMemory(&startup, sizeof startup);
        startup.cb = sizeof startup;
        return CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                              nullptr, nullptr, &startup, &child) != FALSE;
    };
    int paused = 0;
    const auto pause = [&](int) { ++paused; };

    PROCESS_INFORMATION child;
    if (CHECK(start_sleeper(child))) {
        int asked = 0;
        CHECK(native::end_process(
            child.dwProcessId, [&] { return ++asked, true; }, pause, 10000));
        CHECK(asked == 1);
        CHECK(wintest::ends_within(child.hProcess, 0));
        wintest::close_process(child);
    }
    // The lock changed hands meanwhile: the process is left alone.
    if (CHECK(start_sleeper(child))) {
        CHECK(!native::end_process(
            child.dwProcessId, [] { return false; }, pause, 10000));
        CHECK(WaitForSingleObject(child.hProcess, 300) == WAIT_TIMEOUT);
        wintest::end_process(child.hProcess);
        wintest::close_process(child);
    }
    // No such process: the owner is not even asked.
    int asked = 0;
    CHECK(!native::end_process(
        0x7ffffffd, [&] { return ++asked, true; }, pause, 1000));
    CHECK(asked == 0);
    CHECK(paused == 0); // a process handle needs no polling
}

} // namespace

int main() {
    machine_figures_are_read();
    process_becomes_dpi_aware();
    pipe_peer_is_this_user();
    end_process_asks_the_owner_again();
    return wintest::finish();
}
