/*
 * POSIX folder walk by raw byte names using readdir. Dot names and unwanted names are skipped
 * before any stat. Each remaining entry is stat-ed with links followed and passed to the callback.
 */
#include "core/platform/native/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

namespace morvane::native {

void for_each_byte_entry(const std::string& folder,
                         const std::function<bool(std::string_view)>& wanted,
                         const std::function<void(const ByteEntry&)>& each) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* e = readdir(dir)) {
        const std::string_view name(e->d_name);
        // The dot test also drops "." and "..", so callers never see them.
        if (name.starts_with('.') || !wanted(name))
            continue;
        ByteEntry entry;
        entry.path = folder + '/' + std::string(name);
        // The name views the dirent's buffer, which readdir may reuse, so it is only valid during
        // the call to each.
        entry.name = name;
        struct stat st;
        // Entries that cannot be stat-ed, such as dangling links, are skipped silently.
        if (::stat(entry.path.c_str(), &st) != 0)
            continue;
        entry.is_dir = S_ISDIR(st.st_mode);
        entry.is_file = S_ISREG(st.st_mode);
        each(entry);
    }
    closedir(dir);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> folder_identity(const std::string& path) {
    struct stat st;
    // A path that exists but is not a folder gives nullopt, just as a missing one does.
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return std::make_pair(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
}

} // namespace morvane::native
