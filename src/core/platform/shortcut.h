#pragma once

#include "core/platform/platform.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <utility>

namespace morvane {

// The environment variable through which a shortcut's path reaches PowerShell.
inline constexpr char SHORTCUT_PATH_VAR[] = "MORVANE_SHORTCUT_PATH";

// One PowerShell query of a Windows shortcut's field ("TargetPath" or "Arguments").
struct ShortcutQuery {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
};

// Builds the query. The path travels in an environment variable of the child, never inside
// the script text, so no character of it can end the string or run as a command.
ShortcutQuery shortcut_query(const QString& lnk, const QString& field,
                             const QProcessEnvironment& base);

// Target path and arguments of a Windows shortcut; two empty texts elsewhere or on any failure.
std::pair<QString, QString> resolve_shortcut_ex(const QString& lnk,
                                                Platform platform = current_platform());

} // namespace morvane
