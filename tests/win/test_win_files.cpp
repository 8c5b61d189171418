// Files by their Windows names: the move that never replaces, file identity, and the byte-path
// calls that leave Windows to Qt.

#include "core/platform/native/file_identity.h"
#include "core/platform/native/file_move.h"
#include "core/platform/native/file_status.h"
#include "core/platform/native/folder_listing.h"
#include "core/platform/native/regular_file.h"
#include "win_test.h"

#include <cstdio>
#include <cwctype>
#include <string>

using namespace morvane::native;
using wintest::TempFolder;

namespace {

// Each move below aims at a name that is already taken, and both files are read back afterwards,
// so a move that replaced or emptied the target shows up as changed contents and not only as a
// wrong status.
void move_never_replaces() {
    std::printf("move_never_replaces\n");
    TempFolder folder;
    const std::wstring from = folder.file(L"from.txt");
    const std::wstring to = folder.file(L"to.txt");
    CHECK(wintest::write_file(from, "source"));
    CHECK(wintest::write_file(to, "kept"));

    const MoveOutcome onto_file = move_no_replace(from.c_str(), to.c_str());
    CHECK(onto_file.status == MoveOutcome::Exists);
    // The check accepts either ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS, so the note records
    // which of the two this system gave.
    wintest::note("onto a file: error %d", onto_file.error);
    CHECK(onto_file.error == ERROR_ALREADY_EXISTS || onto_file.error == ERROR_FILE_EXISTS);
    CHECK(wintest::read_file(to) == "kept");
    CHECK(wintest::read_file(from) == "source");

    const std::wstring sub = folder.file(L"sub");
    // A folder as the target checks that an existing directory also counts as taken, and the
    // attribute check afterwards confirms that the folder is still a folder.
    CHECK(CreateDirectoryW(sub.c_str(), nullptr));
    const MoveOutcome onto_folder = move_no_replace(from.c_str(), sub.c_str());
    CHECK(onto_folder.status == MoveOutcome::Exists);
    CHECK(wintest::read_file(from) == "source");
    CHECK((GetFileAttributesW(sub.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0);

    // A folder onto a file, too.
    const MoveOutcome folder_onto_file = move_no_replace(sub.c_str(), to.c_str());
    CHECK(folder_onto_file.status == MoveOutcome::Exists);
    CHECK(wintest::read_file(to) == "kept");
}

void move_renames_and_reports_failures() {
    std::printf("move_renames_and_reports_failures\n");
    TempFolder folder;
    const std::wstring from = folder.file(L"from.txt");
    // The target name holds non-ASCII characters and a space, so a successful move also shows that
    // the wide path reached the system intact.
    const std::wstring to = folder.file(L"渲染 1.txt");
    CHECK(wintest::write_file(from, "source"));
    const MoveOutcome moved = move_no_replace(from.c_str(), to.c_str());
    CHECK(moved.status == MoveOutcome::Moved);
    CHECK(moved.error == 0);
    CHECK(!wintest::exists(from));
    CHECK(wintest::read_file(to) == "source");

    const std::wstring missing = folder.file(L"missing.txt");
    const std::wstring nowhere = folder.file(L"nowhere.txt");
    // Moving a name that does not exist must give Failed with ERROR_FILE_NOT_FOUND, not Exists,
    // and must not create the target.
    const MoveOutcome gone = move_no_replace(missing.c_str(), nowhere.c_str());
    CHECK(gone.status == MoveOutcome::Failed);
    CHECK(gone.error == ERROR_FILE_NOT_FOUND);
    CHECK(!wintest::exists(nowhere));

    // invalid_name_error() is pinned to ERROR_INVALID_NAME first, so the later check, which
    // compares against the function, is really testing the move's error.
    CHECK(invalid_name_error() == ERROR_INVALID_NAME);
    // Windows refuses angle brackets in file names, so this move fails and the source must keep
    // its contents.
    const std::wstring bad = folder.file(L"a<b>.txt");
    const MoveOutcome refused = move_no_replace(to.c_str(), bad.c_str());
    wintest::note("onto a bad name: error %d", refused.error);
    CHECK(refused.status == MoveOutcome::Failed);
    CHECK(refused.error == invalid_name_error());
    CHECK(wintest::read_file(to) == "source");
}

// Another volume than the temporary folder's, or an empty text.
std::wstring other_volume_folder() {
    wchar_t temp[MAX_PATH];
    // GetTempPathW puts the temporary folder's path in temp, and its first character is the drive
    // letter; that letter is skipped so that the returned root lies on another volume.
    GetTempPathW(MAX_PATH, temp);
    const DWORD drives = GetLogicalDrives();
    // The scan starts at C, so A and B are never tried; bit (letter - 'A') of the GetLogicalDrives
    // mask is set when that drive exists, so D tests bit 3, the value 8.
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        if (!(drives & (1u << (letter - L'A'))) || letter == wchar_t(std::towupper(temp[0])))
            continue;
        const std::wstring root = std::wstring(1, letter) + L":\\";
        // Only fixed drives count, so removable, network and optical drives are passed over.
        if (GetDriveTypeW(root.c_str()) == DRIVE_FIXED)
            return root;
    }
    return {};
}

void move_stays_on_one_volume() {
    std::printf("move_stays_on_one_volume\n");
    if (wintest::under_wine()) {
        // Wine's drives are folders of one Unix file system: a rename between them succeeds.
        wintest::skip("a move to another volume under Wine, whose drives share a file system");
        return;
    }
    const std::wstring other = other_volume_folder();
    // An empty result means there is no second fixed drive, and the test is skipped rather than
    // failed.
    if (other.empty()) {
        wintest::skip("a move to another volume: this machine has one fixed drive");
        return;
    }
    TempFolder folder;
    const std::wstring from = folder.file(L"from.txt");
    // The target is a root-level name made unique by the process id, and it is deleted at the end
    // in case the move went through.
    const std::wstring to = other + L"morvane-win-" + std::to_wstring(GetCurrentProcessId());
    CHECK(wintest::write_file(from, "source"));
    const MoveOutcome outcome = move_no_replace(from.c_str(), to.c_str());
    CHECK(outcome.status == MoveOutcome::Failed);
    // The test expects ERROR_NOT_SAME_DEVICE and needs the source to keep its contents, so a move
    // that copied across volumes and then deleted the source would fail here.
    CHECK(outcome.error == ERROR_NOT_SAME_DEVICE);
    CHECK(wintest::read_file(from) == "source");
    DeleteFileW(to.c_str());
}

void identity_follows_the_file_not_the_name() {
    std::printf("identity_follows_the_file_not_the_name\n");
    TempFolder folder;
    const std::wstring a = folder.file(L"a.exr");
    const std::wstring b = folder.file(L"b.exr");
    const std::wstring link = folder.file(L"link.exr");
    CHECK(wintest::write_file(a, "same"));
    CHECK(wintest::write_file(b, "same"));
    // The hard link is a second name for a's data, while b is a separate file with equal contents,
    // so identity must not come from comparing contents.
    CHECK(CreateHardLinkW(link.c_str(), a.c_str(), nullptr));

    CHECK(same_file_identity(a.c_str(), link.c_str()) == true);
    CHECK(same_file_identity(a.c_str(), b.c_str()) == false);
    CHECK(same_file_identity(a.c_str(), a.c_str()) == true);
    // Another spelling of one path.
    std::wstring spelled = folder.path() + L"\\.\\A.EXR";
    CHECK(same_file_identity(a.c_str(), spelled.c_str()) == true);
    // Folders have identities too.
    CHECK(same_file_identity(folder.path().c_str(), (folder.path() + L"\\.").c_str()) == true);
    CHECK(same_file_identity(folder.path().c_str(), a.c_str()) == false);
    // A file open for writing elsewhere.
    const HANDLE open = CreateFileW(a.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK(same_file_identity(a.c_str(), link.c_str()) == true);
    CloseHandle(open);

    const std::wstring missing = folder.file(L"missing.exr");
    // A missing file on either side gives no value at all rather than false, so callers can tell
    // "not the same" apart from "could not tell".
    CHECK(!same_file_identity(a.c_str(), missing.c_str()).has_value());
    CHECK(!same_file_identity(missing.c_str(), a.c_str()).has_value());
}

void byte_path_calls_leave_windows_to_qt() {
    std::printf("byte_path_calls_leave_windows_to_qt\n");
    TempFolder folder;
    const std::wstring file = folder.file(L"f.txt");
    CHECK(wintest::write_file(file, "x"));
    // Each wchar_t is simply cast to char; every call below is expected to report Unsupported, -1
    // or nothing, so an exact conversion is not needed.
    std::string narrow(file.begin(), file.end());
    std::string folder_path(folder.path().begin(), folder.path().end());

    FileStatus status;
    CHECK(file_status(narrow.c_str(), status) == StatResult::Unsupported);
    CHECK(open_lookup_folder(folder_path.c_str()) == -1);
    CHECK(file_status_in(-1, "f.txt", status) == StatResult::Unsupported);
    // The close calls are given -1, the value the open calls return, so closing something that was
    // never opened is exercised too.
    close_lookup_folder(-1);

    const RegularOpen opened = open_regular(narrow.c_str(), false);
    CHECK(opened.status == RegularOpen::Unsupported);
    CHECK(opened.descriptor == -1);
    close_descriptor(-1);

    int listed = 0;
    for_each_byte_entry(
        folder_path, [](std::string_view) { return true; }, [&](const ByteEntry&) { ++listed; });
    CHECK(listed == 0);
    CHECK(!folder_identity(folder_path).has_value());
}

} // namespace

int main() {
    move_never_replaces();
    move_renames_and_reports_failures();
    move_stays_on_one_volume();
    identity_follows_the_file_not_the_name();
    byte_path_calls_leave_windows_to_qt();
    // finish() supplies the exit status once every test above has run.
    return wintest::finish();
}
