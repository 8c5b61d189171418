#pragma once

// The sharpness of the windows on high-resolution screens: no Qt, so that every system's side
// is tested on its own. posix/dpi_awareness.cpp and win/dpi_awareness.cpp define it.
namespace morvane {

// Asks Windows for system-level DPI awareness; ignored where it is not available (and
// elsewhere, where Qt handles scaling on its own).
void request_dpi_awareness();

} // namespace morvane
