#include "core/platform/command_line.h"

#include "core/platform/paths.h"

namespace morvane {

QStringList command_line_paths(const QStringList& arguments, const QString& cwd) {
    QStringList paths;
    for (const QString& arg : arguments) {
        if (arg.isEmpty())
            continue;
        const QString path = normalize_path(arg, current_platform(), cwd);
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

} // namespace morvane
