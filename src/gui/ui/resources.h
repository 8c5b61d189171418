#pragma once

#include <QIcon>
#include <QString>

namespace morvane {

// Path of a file in the "resources" folder next to the program, or under the current
// folder when the program runs without such an installation folder.
QString resource_path(const QString& name);

// The icon at resources/{name}; an empty icon when the file is missing.
QIcon icon(const QString& name);

} // namespace morvane
