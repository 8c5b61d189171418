#include "gui/ui/desktop.h"

#include <QDesktopServices>

namespace morvane {

namespace {
DesktopOpener& opener() {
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

} // namespace morvane
