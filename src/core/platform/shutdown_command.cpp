/*
 * Builds the system shutdown command for a delay given in seconds.
 */
#include "core/platform/shutdown_command.h"

#include <algorithm>

namespace morvane {

std::optional<std::pair<QString, QStringList>> shutdown_command(Platform platform, int delay) {
    if (platform == Platform::Windows)
        return std::make_pair(
            QStringLiteral("shutdown"),
            QStringList{QStringLiteral("-s"), QStringLiteral("-t"), QString::number(delay)});
    // POSIX shutdown counts whole minutes: the delay is rounded down with a floor of one, so 30 s
    // gives +1 and 150 s gives +2.
    const int minutes = std::max(1, delay / 60);
    return std::make_pair(QStringLiteral("shutdown"),
                          QStringList{QStringLiteral("-h"), QStringLiteral("+%1").arg(minutes)});
}

} // namespace morvane
