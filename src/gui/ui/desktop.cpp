/*
 * Routes desktop opens and detached starts through installable hooks; an installed hook replaces
 * the Qt call entirely and its result is returned as is.
 */
#include "gui/ui/desktop.h"

#include <QDesktopServices>
#include <QProcess>

namespace morvane {

namespace {
DesktopOpener& opener() {
    // Built on first use, so it is valid even when a hook is installed before other statics are
    // set up.
    static DesktopOpener o;
    return o;
}
} // namespace

bool open_on_desktop(const QUrl& url) {
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void set_desktop_opener(DesktopOpener o) {
    opener() = std::move(o);
}

namespace {
ProcessLauncher& launcher() {
    static ProcessLauncher l;
    return l;
}
} // namespace

bool start_detached(const QString& program, const QStringList& args) {
    if (launcher())
        return launcher()(program, args);
    return QProcess::startDetached(program, args);
}

void set_process_launcher(ProcessLauncher l) {
    launcher() = std::move(l);
}

} // namespace morvane
