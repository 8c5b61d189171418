#pragma once

#include "core/tasks/task_status.h"

#include <QString>

namespace morvane {

// The background of a status in the task table as "#RRGGBB", or an empty text for none.
QString status_colour(const TaskStatus& status);

} // namespace morvane
