#pragma once

#include "core/platform/handover.h"

#include <QString>
#include <QStringList>

namespace morvane {

// The files and folders named on a program's command line (its arguments after the program
// name), made absolute against `cwd` and normalised as a dropped path is; empty arguments
// are skipped. Whether each exists is for the receiver to decide, as with a drop.
QStringList command_line_paths(const QStringList& arguments, const QString& cwd);

// What the window program's command line asks for.
struct WindowArguments {
    Handover handover; // the paths as command_line_paths makes them, with the range and node
    bool help = false; // --help: print window_usage() and end
    QString error;     // not empty: the command line is refused for this reason
};

// Reads the window program's arguments (after the program name):
// `[--frames FIRST-LAST] [--node NAME] [--] PATH…`, options also as `--frames=FIRST-LAST`.
// Everything after `--` is a path; before it, any other argument that starts with "-" is
// refused, as are a repeated option, a malformed value, and a range or node without a path.
WindowArguments parse_window_arguments(const QStringList& arguments, const QString& cwd);

// The window program's usage line, ending with a line break.
QString window_usage();

} // namespace morvane
