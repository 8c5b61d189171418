#pragma once

#include "core/platform/platform.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace morvane {

// The frame range argument: "1001" for a single frame, "1001-1100" otherwise.
QString range_arg(int first, int last);

// The Nuke argument list: command, extra flags, "-X node" or "-x", script, range.
QStringList build_render_args(const QString& cmd, const QStringList& extra_flags,
                              const QString& node, const QString& nk, int first, int last);

// Outcome of looking up the Nuke command.
enum class CommandCheck { Ok, MissingFile, NotOnPath };

// The command a batch runs: the executable field, else NUKE_CMD, else "nuke".
QString nuke_command(const QString& field_text, const std::optional<QString>& nuke_cmd_env);

// A command holding the platform's separator must be an existing file; a bare one must be
// found on PATH.
CommandCheck check_nuke_command(const QString& cmd, Platform platform,
                                const std::function<bool(const QString&)>& file_exists,
                                const std::function<bool(const QString&)>& on_path);

} // namespace morvane
