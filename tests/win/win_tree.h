#pragma once

// Starting the helper's process tree the way the child starter starts a render.

#include "core/platform/native/process_group.h"
#include "win_test.h"

#include <string>

namespace wintest {

// Starts "win_helper tree PIDFILE" with the creation settings the child starter uses:
// no console window, and suspended when asked.
inline bool start_tree(const std::wstring& pidfile, bool suspend, PROCESS_INFORMATION& child) {
    std::wstring command = quoted(helper_program()) + L" tree " + quoted(pidfile);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    unsigned long flags = 0;
    morvane::native::adjust_creation(&flags, &startup, morvane::native::ChildWindow::NoConsole,
                                     suspend);
    child = {};
    return CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                          &startup, &child) != FALSE;
}

} // namespace wintest
