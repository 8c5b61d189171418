#pragma once

#include "core/platform/native/native_string.h"

#include <QString>

namespace morvane {

// `path` as the system's calls take it, spelled as it is: UTF-16 on Windows, the file name
// encoding (QFile::encodeName) elsewhere.
native::NativeString native_path(const QString& path);

} // namespace morvane
