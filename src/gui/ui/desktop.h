#pragma once

#include <QUrl>
#include <functional>

namespace morvane {

// Hands a file, folder or link to the desktop. Goes through a replaceable opener so that a
// test never starts a desktop application.
bool open_on_desktop(const QUrl& url);

using DesktopOpener = std::function<bool(const QUrl&)>;
// Installs an opener (an empty one puts QDesktopServices back).
void set_desktop_opener(DesktopOpener opener);

} // namespace morvane
