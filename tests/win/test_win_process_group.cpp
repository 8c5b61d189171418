// A render's process tree in a job object: started suspended, assigned, resumed, and ended as a
// whole when the job is killed or closed, or when the program holding it dies.

#include "core/platform/native/process_group.h"
#include "win_test.h"
#include "win_tree.h"

#include <cstdio>
#include <string>

using namespace morvane::native;
using wintest::start_tree;
using wintest::TempFolder;

namespace {

// The exit code that QProcess::kill() gives, which a child ended through its job shares.
constexpr DWORD KILLED_EXIT_CODE = 0xf291;

HANDLE job_of(GroupId group) {
    // A GroupId is cast straight back to a HANDLE, so these tests treat the group as the job
    // object's handle when they ask the system about membership.
    return reinterpret_cast<HANDLE>(group);
}

bool in_job(HANDLE process, HANDLE job) {
    BOOL result = FALSE;
    // IsProcessInJob's return value says whether the query worked and result says whether the
    // process is in the job; both must be true, so a failed query counts as not in the job.
    return IsProcessInJob(process, job, &result) && result;
}

// The tree's processes as the child wrote them down, opened for waiting on.
struct TreeHandles {
    // Both handles start null so that the destructor can run after open_tree failed partway, with
    // one or both processes never opened.
    HANDLE child = nullptr;
    HANDLE grandchild = nullptr;

    TreeHandles() = default;
    TreeHandles(const TreeHandles&) = delete;
    TreeHandles& operator=(const TreeHandles&) = delete;
    ~TreeHandles() {
        // Each process is ended before its handle is closed, so a check that fails midway still
        // leaves no child or grandchild running past the test.
        for (HANDLE h : {child, grandchild}) {
            wintest::end_process(h);
            if (h)
                CloseHandle(h);
        }
    }
};

bool open_tree(const std::wstring& pidfile, TreeHandles& tree) {
    // The child writes the pid file only once it runs, so this waits up to 20 seconds; a suspended
    // child that was never resumed makes the wait time out and return false.
    if (!wintest::wait_for_file(pidfile, 20000))
        return false;
    unsigned long child = 0, grandchild = 0;
    // The file holds the child's pid and then the grandchild's, such as "1234 5678"; anything
    // other than two numbers fails.
    if (std::sscanf(wintest::read_file(pidfile).c_str(), "%lu %lu", &child, &grandchild) != 2)
        return false;
    // SYNCHRONIZE lets the tests wait on each process, PROCESS_QUERY_INFORMATION lets in_job ask
    // about its job, and PROCESS_TERMINATE lets the cleanup end it.
    const DWORD access = SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE;
    tree.child = OpenProcess(access, FALSE, child);
    tree.grandchild = OpenProcess(access, FALSE, grandchild);
    // Both opens must succeed; a tree that is only partly filled is still cleaned up by its
    // destructor.
    return tree.child && tree.grandchild;
}

void suspended_child_joins_the_job_before_it_runs() {
    std::printf("suspended_child_joins_the_job_before_it_runs\n");
    TempFolder folder;
    const std::wstring pidfile = folder.file(L"pids");
    GroupId group = make_group();
    CHECK(group != 0);
    PROCESS_INFORMATION child;
    if (!CHECK(start_tree(pidfile, true, child)))
        return;
    // Suspended, it writes nothing.
    Sleep(300);
    CHECK(!wintest::exists(pidfile));
    CHECK(WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT);

    // The grandchild is only started after the child resumes and inherits its parent's job, so
    // finding it in the job shows the child was assigned before it ran.
    CHECK(adopt_child(group, child.dwProcessId, true, true, &child) == Adoption::InGroup);
    CHECK(in_job(child.hProcess, job_of(group)));
    TreeHandles tree;
    CHECK(open_tree(pidfile, tree));
    CHECK(in_job(tree.grandchild, job_of(group)));

    // release_group takes the id by reference and must zero it; closing the job then has to end
    // both the child and the grandchild.
    release_group(group);
    CHECK(group == 0);
    CHECK(wintest::ends_within(child.hProcess, 10000));
    CHECK(wintest::ends_within(tree.grandchild, 10000));
    // end_process runs even after a passing wait, so a child that did not end is not left behind.
    wintest::end_process(child.hProcess);
    wintest::close_process(child);
}

void killed_group_ends_the_tree_as_killed() {
    std::printf("killed_group_ends_the_tree_as_killed\n");
    TempFolder folder;
    const std::wstring pidfile = folder.file(L"pids");
    GroupId group = make_group();
    PROCESS_INFORMATION child;
    if (!CHECK(start_tree(pidfile, true, child)))
        return;
    CHECK(adopt_child(group, child.dwProcessId, true, true, &child) == Adoption::InGroup);
    TreeHandles tree;
    CHECK(open_tree(pidfile, tree));

    // kill_group must end the whole tree, and the child's exit code must match QProcess::kill()'s,
    // so code reading that code sees an ordinary kill.
    kill_group(group);
    CHECK(wintest::ends_within(child.hProcess, 10000));
    CHECK(wintest::ends_within(tree.grandchild, 10000));
    CHECK(wintest::exit_code(child.hProcess) == KILLED_EXIT_CODE);
    kill_group(group); // nothing left: harmless
    release_group(group);
    wintest::end_process(child.hProcess);
    wintest::close_process(child);
}

void child_is_resumed_without_its_process_information() {
    std::printf("child_is_resumed_without_its_process_information\n");
    TempFolder folder;
    const std::wstring pidfile = folder.file(L"pids");
    GroupId group = make_group();
    PROCESS_INFORMATION child;
    if (!CHECK(start_tree(pidfile, true, child)))
        return;
    // Found by its threads, as when QProcess's PROCESS_INFORMATION is not the one filled in.
    CHECK(adopt_child(group, child.dwProcessId, true, true, nullptr) == Adoption::InGroup);
    TreeHandles tree;
    CHECK(open_tree(pidfile, tree));
    CHECK(in_job(tree.grandchild, job_of(group)));
    release_group(group);
    CHECK(wintest::ends_within(tree.grandchild, 10000));
    wintest::end_process(child.hProcess);
    wintest::close_process(child);
}

void child_outside_a_job_still_runs() {
    std::printf("child_outside_a_job_still_runs\n");
    TempFolder folder;
    // Started running: too late to join, it is left outside.
    {
        const std::wstring pidfile = folder.file(L"running");
        GroupId group = make_group();
        PROCESS_INFORMATION child;
        // Here the child is started running, so it may already have started its grandchild;
        // adopt_child must report Outside and leave it out of the job.
        if (CHECK(start_tree(pidfile, false, child))) {
            CHECK(adopt_child(group, child.dwProcessId, true, false, &child) == Adoption::Outside);
            CHECK(!in_job(child.hProcess, job_of(group)));
            TreeHandles tree;
            CHECK(open_tree(pidfile, tree));
            // Releasing the group must not end a child outside it: the child must still be running
            // 300 ms later.
            release_group(group);
            CHECK(WaitForSingleObject(child.hProcess, 300) == WAIT_TIMEOUT);
            wintest::end_process(child.hProcess);
            wintest::close_process(child);
        }
    }
    // Started suspended without a job (none could be made): resumed, outside.
    {
        const std::wstring pidfile = folder.file(L"no-job");
        // A zero id stands for a group that could not be made; the suspended child must still be
        // resumed, which open_tree's wait for the pid file confirms.
        GroupId none = 0;
        PROCESS_INFORMATION child;
        if (CHECK(start_tree(pidfile, true, child))) {
            CHECK(adopt_child(none, child.dwProcessId, true, true, &child) == Adoption::Outside);
            TreeHandles tree;
            CHECK(open_tree(pidfile, tree));
            wintest::end_process(child.hProcess);
            wintest::close_process(child);
        }
    }
}

void vanished_child_is_not_resumed() {
    std::printf("vanished_child_is_not_resumed\n");
    GroupId group = make_group();
    // No process has this id (ids are multiples of four).
    CHECK(adopt_child(group, 0x7ffffffd, true, true, nullptr) == Adoption::NotResumed);
    release_group(group);
}

// The program holding the job (win_helper hold) ends: by returning, or killed from outside.
void tree_ends_with_the_program_holding_its_job() {
    std::printf("tree_ends_with_the_program_holding_its_job\n");
    // In "exit" the helper returns once the .go file appears, and in "wait" it sleeps until
    // TerminateProcess ends it; either way the job's handle closes only because the holder ends.
    for (const wchar_t* mode : {L"exit", L"wait"}) {
        wintest::note("the holder %s", mode == std::wstring(L"exit") ? "returns" : "is killed");
        TempFolder folder;
        const std::wstring pidfile = folder.file(L"pids");
        // The helper program and the pid file are quoted, so paths with spaces stay single
        // arguments on the command line.
        std::wstring command = wintest::quoted(wintest::helper_program()) + L" hold " +
                               wintest::quoted(pidfile) + L" " + mode;
        STARTUPINFOW startup;
        ZeroMemory(&startup, sizeof startup);
        startup.cb = sizeof startup;
        PROCESS_INFORMATION holder;
        // A holder that fails to start skips to the next mode instead of ending the test.
        if (!CHECK(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                  CREATE_NO_WINDOW, nullptr, nullptr, &startup, &holder)))
            continue;
        TreeHandles tree;
        CHECK(open_tree(pidfile, tree));
        if (mode == std::wstring(L"exit")) {
            CHECK(wintest::publish_file(pidfile + L".go", "go"));
            CHECK(wintest::ends_within(holder.hProcess, 10000));
            // An exit code of 0 shows the helper returned through its wait for the .go file, since
            // a timeout there gives 6 and earlier failures give 2 to 5.
            CHECK(wintest::exit_code(holder.hProcess) == 0);
        } else {
            CHECK(TerminateProcess(holder.hProcess, 1));
        }
        // This test never releases or kills the job, so the tree can only end because the job
        // closed along with its holder.
        CHECK(wintest::ends_within(tree.child, 10000));
        CHECK(wintest::ends_within(tree.grandchild, 10000));
        wintest::end_process(holder.hProcess);
        wintest::close_process(holder);
    }
}

void creation_settings_hide_the_child() {
    std::printf("creation_settings_hide_the_child\n");
    // Each case pairs a window mode and a suspend choice with the creation flags and startup flags
    // that adjust_creation must produce.
    struct Case {
        ChildWindow window;
        bool suspend;
        unsigned long flags;
        DWORD startup_flags;
    };
    // NoConsole adds CREATE_NO_WINDOW and sets no startup flags, while HiddenConsole sets
    // STARTF_USESHOWWINDOW and relies on SW_HIDE; suspend adds CREATE_SUSPENDED to either.
    const Case cases[] = {
        {ChildWindow::HiddenConsole, false, CREATE_UNICODE_ENVIRONMENT, STARTF_USESHOWWINDOW},
        {ChildWindow::HiddenConsole, true, CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
         STARTF_USESHOWWINDOW},
        {ChildWindow::NoConsole, false, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, 0},
        {ChildWindow::NoConsole, true,
         CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED, 0},
    };
    for (const Case& c : cases) {
        // The flags start as QProcess would pass them, so adjust_creation must add to them and not
        // clear CREATE_UNICODE_ENVIRONMENT.
        unsigned long flags = CREATE_UNICODE_ENVIRONMENT; // QProcess's own flag stays
        STARTUPINFOW startup;
        ZeroMemory(&startup, sizeof startup);
        startup.cb = sizeof startup;
        adjust_creation(&flags, &startup, c.window, c.suspend);
        CHECK(flags == c.flags);
        CHECK(startup.dwFlags == c.startup_flags);
        if (c.window == ChildWindow::HiddenConsole)
            CHECK(startup.wShowWindow == SW_HIDE);
    }
}

// What a child started each way sees of its console window.
std::string console_seen_by_child(ChildWindow window) {
    TempFolder folder;
    const std::wstring report = folder.file(L"console");
    std::wstring command =
        wintest::quoted(wintest::helper_program()) + L" console " + wintest::quoted(report);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    unsigned long flags = 0;
    // The flags start at zero here, so the child is created with only what adjust_creation adds.
    adjust_creation(&flags, &startup, window, false);
    PROCESS_INFORMATION child;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &startup, &child))
        return "not started";
    // On a timeout the report is not read, since the helper may not have written it; "did not end"
    // then fails the caller's check with a readable note.
    const bool ended = wintest::ends_within(child.hProcess, 20000);
    wintest::end_process(child.hProcess);
    wintest::close_process(child);
    return ended ? wintest::read_file(report) : "did not end";
}

void children_show_no_console_window() {
    std::printf("children_show_no_console_window\n");
    const std::string no_console = console_seen_by_child(ChildWindow::NoConsole);
    wintest::note("no console: %s", no_console.c_str());
    // NoConsole gives the child no console at all, so it sees neither a window nor a visible one.
    CHECK(no_console == "window=0 visible=0");
    if (wintest::under_wine()) {
        wintest::skip("a hidden console window under Wine, which shows no console window here");
        return;
    }
    if (GetConsoleWindow()) {
        wintest::skip("a hidden console: this program has a console, which its child shares");
        return;
    }
    const std::string hidden = console_seen_by_child(ChildWindow::HiddenConsole);
    wintest::note("hidden console: %s", hidden.c_str());
    // A hidden console still has a window, so only its visibility is checked, not window=1.
    CHECK(hidden.find("visible=0") != std::string::npos);
}

} // namespace

// The tests run one after another, and finish() gives the exit status once all of them have run.
int main() {
    suspended_child_joins_the_job_before_it_runs();
    killed_group_ends_the_tree_as_killed();
    child_is_resumed_without_its_process_information();
    child_outside_a_job_still_runs();
    vanished_child_is_not_resumed();
    tree_ends_with_the_program_holding_its_job();
    creation_settings_hide_the_child();
    children_show_no_console_window();
    return wintest::finish();
}
