#pragma once

#include "core/platform/platform.h"

#include <QString>

namespace morvane {

// Whether `path` is absolute on `platform`: on Windows "C:\\..." or "C:/...", a UNC path, or a
// path rooted on the current drive ("\\foo", "/foo"), which never lies under another folder;
// "/..." elsewhere. "C:foo" is relative.
bool is_absolute_path(const QString& path, Platform platform);

// The folder part of `path` with its trailing separator; empty when it has none.
QString folder_of(const QString& path, Platform platform);

// A relative `path` joined to `folder` (which ends in a separator, or is empty) the way the
// platform's paths combine: on Windows "C:foo" on the folder's own drive continues the folder
// and one on another drive stands alone.
QString join_path(const QString& folder, const QString& path, Platform platform);

// Turns a dropped, typed or stored path into the one form the program works with:
// "file://" URLs become local paths, UNC paths (and "//" paths off Windows) are only folded,
// everything else is made absolute against `cwd` and folded ("." and ".." resolved).
QString normalize_path(const QString& path, Platform platform, const QString& cwd);
// The same for this platform and the current directory.
QString normalize_path(const QString& path);

// The per-user data folder (render logs, autosave); created when missing. Falls back to
// ".Talvique" in the home folder when the standard location is empty or cannot be created.
QString get_default_data_dir();

} // namespace morvane
