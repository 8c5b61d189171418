#pragma once

#include <QStringList>

namespace morvane {

// The console program: parses the arguments after its name, runs the command and returns the
// exit status. Needs a QCoreApplication.
int run_cli(const QStringList& args);

} // namespace morvane
