#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Folder listings by the names' bytes, with no Qt: what Qt's listings cannot hold.
// posix/folder_listing.cpp and win/folder_listing.cpp define these.
namespace morvane::native {

// One entry of a folder, its status read with links followed.
struct ByteEntry {
    std::string path;      // the folder, '/', the name
    std::string_view name; // the name's bytes
    bool is_dir = false;
    bool is_file = false; // a regular file
};

// Calls `each` with every entry of `folder` whose name does not start with a dot and passes
// `wanted`, and whose status can be read. Windows names are UTF-16, which Qt's listings hold
// whole: nothing is listed there.
void for_each_byte_entry(const std::string& folder,
                         const std::function<bool(std::string_view)>& wanted,
                         const std::function<void(const ByteEntry&)>& each);

// The device and inode of the folder at `path` (links followed); nullopt when it is not a
// folder (or on Windows).
std::optional<std::pair<std::uint64_t, std::uint64_t>> folder_identity(const std::string& path);

} // namespace morvane::native
