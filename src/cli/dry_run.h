#pragma once

#include "core/tasks/task.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace morvane {

// `morvane-cli render --dry-run`: prints each Nuke call the tasks would make, one command line
// each, without running any; `chunk` frames per call, 0 for a task's whole range. Returns the
// exit status.
int print_nuke_calls(const QList<Task>& tasks, const QString& cmd, const QStringList& flags,
                     int chunk);

} // namespace morvane
