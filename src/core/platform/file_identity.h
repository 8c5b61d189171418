#pragma once

#include <QString>

namespace morvane {

// True when both paths reach the same existing file, whatever their spelling: relative or
// absolute, with "." and "..", through symbolic links or as hard links of one file.
bool is_same_file(const QString& a, const QString& b);

} // namespace morvane
