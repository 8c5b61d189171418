#pragma once

#include "core/platform/platform.h"

#include <QString>

namespace morvane {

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
