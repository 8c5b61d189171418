#pragma once

// Program-wide names and numbers.
namespace morvane {

inline constexpr char ORG[] = "Quenlark";
inline constexpr char APP[] = "Talvique";
inline constexpr char APP_VERSION[] = "3.6";
inline constexpr char PRODUCT_ID[] = "velmorine";
// Default version-service address; the settings key update_check_url overrides it.
inline constexpr char UPDATE_CHECK_URL[] =
    "https://updates.morvane.app/api/check_version?product_id=velmorine";

} // namespace morvane
