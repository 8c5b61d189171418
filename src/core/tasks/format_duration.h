#pragma once

#include <QString>

namespace morvane {

// Elapsed time as shown in the table: 12.3s, 1m01.0s, 1h02m05.3s; "-" for a negative value.
QString format_duration(double seconds);

} // namespace morvane
