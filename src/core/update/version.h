#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace morvane {

// A version number for comparison: the first four runs of digits of a version text.
using VersionTuple = std::vector<quint64>;

// Splits a version text into at most four numbers; a text without digits gives (0).
VersionTuple version_tuple(const QString& text);

// True when `latest` names a later version than `current` (element by element, and the
// longer one wins when one is a prefix of the other).
bool is_newer_version(const QString& latest, const QString& current);

} // namespace morvane
