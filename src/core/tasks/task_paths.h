#pragma once

#include "core/platform/platform.h"

#include <QStringList>

namespace morvane {

// The scripts a drop names, and how many it had to leave out.
struct ScriptSearch {
    QStringList scripts;
    // Scripts below the dropped folders, and paths named directly, whose names are not valid
    // UTF-8: a QString cannot hold such a name without loss, so they cannot be opened safely.
    int undecodable = 0;
};

// Scripts named by a drop: folders are searched recursively for "*.nk" (dot-entries skipped,
// the pattern case-insensitive on Windows only), other paths are taken when they end in ".nk"
// in any letter case. The scripts are de-duplicated and sorted by code point.
[[nodiscard]] ScriptSearch collect_dropped_scripts(const QStringList& normalized_paths,
                                                   Platform platform);

// Whether `path` is what a name that is not valid UTF-8 becomes once decoded: it holds the
// replacement character U+FFFD and names nothing on disk.
bool undecodable_path(const QString& path);

// The window's log line for `count` scripts or paths left out for their names.
QString undecodable_skipped_text(int count);

} // namespace morvane
