#pragma once

#include "core/platform/platform.h"

#include <QStringList>

namespace morvane {

// Display form of a long path: at most `limit` code points stay whole, longer ones keep
// their first 28 and last 36 code points around " … ".
QString shorten(const QString& path, int limit = 72);

// Scripts named by a drop: folders are searched recursively for "*.nk" (dot-entries skipped,
// the pattern case-insensitive on Windows only), other paths are taken when they end in ".nk"
// in any letter case. The result is de-duplicated and sorted by code point.
QStringList collect_dropped_scripts(const QStringList& normalized_paths, Platform platform);

} // namespace morvane
