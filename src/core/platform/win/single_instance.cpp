#include "core/platform/native/single_instance.h"

#include <vector>
#include <windows.h>

namespace morvane::native {

namespace {

// The user SID of a process's token as bytes; empty when it cannot be read.
std::vector<unsigned char> process_user_sid(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    std::vector<unsigned char> sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size, 0);
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        if (IsValidSid(user->User.Sid)) {
            const auto* bytes = static_cast<const unsigned char*>(user->User.Sid);
            sid.assign(bytes, bytes + GetLengthSid(user->User.Sid));
        }
    }
    CloseHandle(token);
    return sid;
}

// Whether the process at the other end of a named pipe runs as this process's user.
bool pipe_peer_is_user(std::intptr_t descriptor, bool listening) {
    const HANDLE pipe = reinterpret_cast<HANDLE>(descriptor);
    ULONG pid = 0;
    const BOOL known = listening ? GetNamedPipeClientProcessId(pipe, &pid)
                                 : GetNamedPipeServerProcessId(pipe, &pid);
    if (!known)
        return false;
    const HANDLE peer = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!peer)
        return false;
    const std::vector<unsigned char> peer_sid = process_user_sid(peer);
    CloseHandle(peer);
    const std::vector<unsigned char> own_sid = process_user_sid(GetCurrentProcess());
    return !own_sid.empty() && peer_sid == own_sid;
}

} // namespace

bool server_names_are_paths() {
    return false;
}

// Pipe names need no folder: these three are never asked on Windows.
unsigned int effective_user_id() {
    return 0;
}

SocketFolderFacts socket_folder_facts(const char*) {
    return {};
}

void make_private_folder(const char*) {}

bool peer_is_user(std::intptr_t descriptor, bool listening, long long uid) {
    if (uid >= 0)
        return false; // a test playing another user
    return pipe_peer_is_user(descriptor, listening);
}

bool end_process(long long pid, const std::function<bool()>& still_owner,
                 const std::function<void(int)>&, int wait_ms) {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return false;
    // Checked again with the handle open, so that the process ended is the one the caller
    // names.
    const bool ended = still_owner() && TerminateProcess(process, 1) &&
                       WaitForSingleObject(process, DWORD(wait_ms)) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

} // namespace morvane::native
