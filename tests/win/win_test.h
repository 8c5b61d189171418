#pragma once

// What the tests of the Windows files share: one line per check, an exit status of 0 or 1, and
// small helpers for files and children. Win32 and the standard library only.

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace wintest {

inline int failures = 0;

inline bool report(bool ok, const char* what, const char* file, int line) {
    const char* slash = std::strrchr(file, '/');
    const char* backslash = std::strrchr(file, '\\');
    const char* name = slash > backslash ? slash + 1 : backslash ? backslash + 1 : file;
    std::printf("%s: %s (%s:%d)\n", ok ? "PASS" : "FAIL", what, name, line);
    std::fflush(stdout);
    if (!ok)
        ++failures;
    return ok;
}

// A line of its own for what a check cannot show here.
inline void skip(const char* why) {
    std::printf("SKIP: %s\n", why);
    std::fflush(stdout);
}

// A line of context for the checks that follow.
inline void note(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::printf("  ");
    std::vprintf(format, args);
    std::printf("\n");
    va_end(args);
    std::fflush(stdout);
}

inline int finish() {
    std::printf("%s\n", failures == 0 ? "All checks passed" : "Some checks FAILED");
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

// Whether this runs under Wine rather than on Windows.
inline bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The path of `name` in this program's folder.
inline std::wstring beside_program(const wchar_t* name) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path(buffer, length);
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + name;
}

inline std::wstring helper_program() {
    return beside_program(L"win_helper.exe");
}

inline std::wstring quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

inline bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool write_file(const std::wstring& path, const std::string& text) {
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(h);
    return ok;
}

inline std::string read_file(const std::wstring& path) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

// Writes `text` under a temporary name and renames it into place, so that a reader never sees
// half of it.
inline bool publish_file(const std::wstring& path, const std::string& text) {
    const std::wstring part = path + L".part";
    return write_file(part, text) &&
           MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

inline bool wait_for_file(const std::wstring& path, DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    while (!exists(path)) {
        if (GetTickCount64() > until)
            return false;
        Sleep(20);
    }
    return true;
}

inline bool ends_within(HANDLE process, DWORD ms) {
    return process && WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
}

inline DWORD exit_code(HANDLE process) {
    DWORD code = 0;
    return GetExitCodeProcess(process, &code) ? code : DWORD(-1);
}

inline void close_process(PROCESS_INFORMATION& info) {
    if (info.hThread)
        CloseHandle(info.hThread);
    if (info.hProcess)
        CloseHandle(info.hProcess);
    info = {};
}

// Ends a child that a failed check left running.
inline void end_process(HANDLE process) {
    if (process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
    }
}

// A folder of its own in the temporary folder, removed with what it holds.
class TempFolder {
public:
    TempFolder() {
        static int count = 0;
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path_ = std::wstring(base) + L"morvane-win-" + std::to_wstring(GetCurrentProcessId()) +
                L"-" + std::to_wstring(++count);
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TempFolder() { remove(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring file(const wchar_t* name) const { return path_ + L"\\" + name; }

private:
    static void remove(const std::wstring& folder) {
        WIN32_FIND_DATAW entry;
        const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &entry));
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring path_;
};

} // namespace wintest

#define CHECK(condition)                                                                           \
    ::wintest::report(static_cast<bool>(condition), #condition, __FILE__, __LINE__)
