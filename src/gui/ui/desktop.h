#pragma once

#include <QStringList>
#include <QUrl>
#include <functional>

namespace morvane {

// Hands a file, folder or link to the desktop. Goes through a replaceable opener so that a
// test never starts a desktop application.
bool open_on_desktop(const QUrl& url);

using DesktopOpener = std::function<bool(const QUrl&)>;
// Installs an opener (an empty one puts QDesktopServices back).
void set_desktop_opener(DesktopOpener opener);

// Starts a program without waiting for it or reading its output (the shutdown command).
// Goes through a replaceable launcher so that a test never shuts the machine down.
bool start_detached(const QString& program, const QStringList& args);

using ProcessLauncher = std::function<bool(const QString&, const QStringList&)>;
// Installs a launcher (an empty one puts QProcess::startDetached back).
void set_process_launcher(ProcessLauncher launcher);

} // namespace morvane
