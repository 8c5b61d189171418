#pragma once

#include "core/platform/frame_range.h"
#include "core/tasks/task.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace morvane {

// New rows for the scripts among `paths` that are files, in their order, as a drop makes them
// (task_for_script). A given range becomes every row's first and last frame; a given node is
// chosen on every row, and offered even where the script does not declare it (as a restored
// row keeps its node). Used by every way rows are added, so that each arrives set up whole.
QList<Task> tasks_for_scripts(const QStringList& paths,
                              const std::optional<FrameRange>& frames = std::nullopt,
                              const QString& node = QString());

} // namespace morvane
