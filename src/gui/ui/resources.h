#pragma once

#include <QIcon>
#include <QString>

namespace morvane {

// Path of an image compiled into the program (":/{name}"), usable in style sheets too.
QString resource_path(const QString& name);

// The compiled-in icon {name}; an empty icon when there is none of that name.
QIcon icon(const QString& name);

} // namespace morvane
