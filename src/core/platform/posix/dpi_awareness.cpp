/*
 * On POSIX there is no DPI awareness to request, so this does nothing.
 */
#include "core/platform/dpi_awareness.h"

namespace morvane {

void request_dpi_awareness() {}

} // namespace morvane
