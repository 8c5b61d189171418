#pragma once

#include "core/platform/native/native_string.h"

#include <optional>

// The system calls behind is_same_file, with no Qt: posix/file_identity.cpp and
// win/file_identity.cpp define them.
namespace morvane::native {

// Whether both paths name one file by the system's file identity (device and inode, volume
// and file index); nullopt when either identity cannot be read (a missing file, say).
std::optional<bool> same_file_identity(const NativeChar* a, const NativeChar* b);

} // namespace morvane::native
