#include "gui/ui/resources.h"

#include <QFileInfo>

// The images live in this static library: registering them here, on first use, keeps the
// linker from dropping them.
static void register_images() {
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done);
}

namespace morvane {

QString resource_path(const QString& name) {
    register_images();
    return QStringLiteral(":/") + name;
}

QIcon icon(const QString& name) {
    const QString path = resource_path(name);
    if (!QFileInfo::exists(path))
        return QIcon();
    return QIcon(path);
}

} // namespace morvane
