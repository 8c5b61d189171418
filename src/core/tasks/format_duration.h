#pragma once

#include <QString>

namespace morvane {

// Elapsed time as shown in the table: 12.3s, 1m01.0s, 1h02m05.3s; "-" for a negative value.
QString format_duration(double seconds);

// Time as the live views count it, in whole seconds: 0:40, 12:05, 1:02:03; "-" for a negative
// value.
QString format_clock(double seconds);

} // namespace morvane
