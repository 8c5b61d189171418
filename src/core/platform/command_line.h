#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

// The files and folders named on a program's command line (its arguments after the program
// name), made absolute against `cwd` and normalised as a dropped path is; empty arguments
// are skipped. Whether each exists is for the receiver to decide, as with a drop.
QStringList command_line_paths(const QStringList& arguments, const QString& cwd);

} // namespace morvane
