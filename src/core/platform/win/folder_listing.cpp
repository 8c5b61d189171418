/*
 * Windows stubs for byte-named folder listing: listing visits nothing, and folder identity is
 * always empty.
 */
#include "core/platform/native/folder_listing.h"

namespace morvane::native {

void for_each_byte_entry(const std::string&, const std::function<bool(std::string_view)>&,
                         const std::function<void(const ByteEntry&)>&) {}

std::optional<std::pair<std::uint64_t, std::uint64_t>> folder_identity(const std::string&) {
    return std::nullopt;
}

} // namespace morvane::native
