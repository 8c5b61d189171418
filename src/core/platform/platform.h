#pragma once

namespace morvane {

// The operating systems whose behaviour differs; pure functions take one of these so that
// every branch can be tested on any machine.
enum class Platform { Windows, Linux, MacOS };

// The platform this program was built for.
constexpr Platform current_platform() {
#if defined(Q_OS_WIN) || defined(_WIN32)
    return Platform::Windows;
#elif defined(__APPLE__)
    return Platform::MacOS;
#else
    return Platform::Linux;
#endif
}

} // namespace morvane
