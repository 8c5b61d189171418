#pragma once

#include <string>

namespace morvane::native {

// The character type of the system's file names: UTF-16 on Windows, bytes elsewhere.
#if defined(_WIN32)
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeString = std::basic_string<NativeChar>;

} // namespace morvane::native
