#pragma once

#include "cli/cli_options.h"
#include "core/tasks/task.h"

#include <QList>
#include <QStringList>

namespace morvane {

// The tasks a render command names, read as the table reads them, or every reason why some
// input cannot be rendered.
struct CliTasks {
    QList<Task> tasks;  // in input order: --tasks first, then each path (folders sorted)
    QStringList errors; // one line per bad input, naming it
};

// Gathers the tasks of `command`: its paths (folders searched as a drop on the table is) and
// its task list file, with --frames and --node applied and every row checked; tasks that would
// write the same files are named in pairs.
CliTasks gather_tasks(const RenderCommand& command);

// The scripts that `paths` name (folders searched as a drop is), in input order without
// repeats; a path that is not a readable script or folder is named in `errors`.
QStringList gather_scripts(const QStringList& paths, QStringList* errors);

} // namespace morvane
