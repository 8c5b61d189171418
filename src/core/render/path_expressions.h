#pragma once

#include "core/platform/platform.h"

#include <QProcessEnvironment>
#include <QString>

// A Write node's `file` value read as a path. Variable references are "$NAME", "${NAME}", TCL's
// "$env(NAME)" (as Nuke evaluates it in a file knob) and, on Windows, "%NAME%"; expanding them
// and finding those left over follow the same reading.
namespace morvane {

// Replaces variable references by their values in `env`; references to variables that are not
// set stay as written.
QString expand_env_vars(const QString& text, Platform platform, const QProcessEnvironment& env);

// Why `path` cannot be turned into file names, or the empty text when it can: a TCL expression
// in brackets, or a variable reference left unexpanded, named in the text.
QString unresolvable_path_reason(const QString& path, Platform platform);

// Turns a raw `file` knob value into the output path: quotes stripped, environment variables
// expanded, joined to the folder of `nk_path` when relative, normalised. Empty when the value
// names no path.
QString resolve_write_file_path(const QString& value, const QString& nk_path, Platform platform,
                                const QProcessEnvironment& env, const QString& cwd);

} // namespace morvane
