#pragma once

#include "core/batch/render_mode.h"
#include "core/engine/render_engine.h"
#include "core/engine/verdict.h"
#include "core/farm/slurm_engine.h"
#include "core/render/render_runner.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <optional>

namespace morvane {

// How a batch is to run, as one typed record: read from the settings store, then changed by
// the window's fields or the command line's options. Nothing in it has been checked yet.
struct LaunchSettings {
    QString nuke;                    // the executable as named: a path, a name on PATH, or empty
    std::optional<QString> nuke_env; // NUKE_CMD, when set
    std::optional<QStringList> nuke_args; // the user's arguments; nothing when they cannot be split
    RenderMode mode = RenderMode::Parallel;
    int threads = 0; // renders at once; 0 for the default
    int chunk_size = 0;
    VerdictRules rules;
    SlurmSettings farm;
    bool farm_args_ok = true; // the stored sbatch arguments could be split
    QString log_file;
    // The folder that holds a folder per batch of per-attempt logs; empty keeps none.
    QString attempt_logs;
    RenderOptions render_options;
    bool preview_after_render = false;  // a preview movie after each task that ends done
    bool preview_frame_numbers = false; // previews show each picture's frame number
};

// The settings as the store holds them, with NUKE_CMD from the environment.
LaunchSettings read_launch_settings(const QSettings& s);

// The flags every render gets after the user's arguments.
QStringList fixed_nuke_flags();

// Why a batch cannot be launched with its settings.
enum class LaunchProblem {
    None,
    NukeMissingFile, // a path that names no file
    NukeNotOnPath,   // a bare name PATH does not have
    NukeNotRunnable, // found, but not an executable
    NukeArgs,        // the user's arguments cannot be split
    NoSbatch,
    FarmArgs,     // the sbatch arguments cannot be split
    FarmLicenses, // the licence list is not one sbatch takes
    NoFarmDir,
};

// The settings checked and turned into an engine's launch (without its jobs).
struct LaunchCheck {
    LaunchProblem problem = LaunchProblem::None;
    QString cmd; // the Nuke command, also when a problem names it
    RenderEngine::Launch launch;
};

// Checks the settings in one order (Nuke command, its arguments, then the farm's tools and
// folder in farm mode) and assembles the launch.
LaunchCheck check_launch(const LaunchSettings& s);

} // namespace morvane
