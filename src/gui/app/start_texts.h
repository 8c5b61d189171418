#pragma once

#include "core/batch/batch_run.h"
#include "core/batch/launch_settings.h"
#include "core/batch/render_mode.h"

#include <QString>
#include <utility>

namespace morvane {

// What the window says when a start is refused or the render mode changes.

// Why a row was refused, as the batch's list of problems names it.
QString refusal_line(int row, RowCheck::Problem p, const RunPlan& plan);
// Why a single row was refused; `nk` is its script.
QString single_refusal(int row, RowCheck::Problem p, const QString& nk);
// Why the settings cannot launch a batch: the box's title and text.
std::pair<QString, QString> launch_refusal(const LaunchCheck& check);
// The status bar's notice for a new render mode, and how long it stays (0: until replaced).
std::pair<QString, int> mode_notice(RenderMode mode, bool sbatch_found);

} // namespace morvane
