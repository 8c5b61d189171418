/*
 * Reads how a batch is to run from the settings store and checks it before launch.
 * read_launch_settings copies each stored value into a LaunchSettings record and adds NUKE_CMD
 * from the environment. The caller may then change the record. check_launch resolves the Nuke
 * command, tests the settings in a fixed order and stops at the first problem. The engine's launch
 * record is filled only when every test passes, while the command is set in either case.
 */
#include "core/batch/launch_settings.h"

#include "core/batch/preview_queue.h"
#include "core/batch/row_checks.h"
#include "core/engine/worker_count.h"
#include "core/farm/slurm_tools.h"
#include "core/platform/paths.h"
#include "core/platform/shell_words.h"
#include "core/platform/system_metrics.h"
#include "core/render/nuke_command.h"
#include "core/settings/settings_store.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace morvane {

LaunchSettings read_launch_settings(const QSettings& s) {
    LaunchSettings l;
    l.nuke = read_text(s, keys::NUKE_EXEC);
    // nuke_env stays empty unless NUKE_CMD exists in the environment.
    if (qEnvironmentVariableIsSet("NUKE_CMD"))
        l.nuke_env = qEnvironmentVariable("NUKE_CMD");
    l.nuke_args = split_user_args(read_text(s, keys::NUKE_EXEC_ARGS), current_platform());
    l.mode = read_render_mode(s);
    l.threads = read_int(s, keys::THREADS, 0);
    // A negative stored chunk size reads as 0.
    l.chunk_size = std::max(0, read_int(s, keys::CHUNK_SIZE, 0));
    l.rules = read_verdict_rules(s);
    l.farm = read_slurm_settings(s);
    // The sbatch arguments are split by Linux rules on any platform, and only whether they split
    // is kept.
    l.farm_args_ok = split_user_args(read_text(s, keys::SLURM_ARGS), Platform::Linux).has_value();
    l.preview_after_render = read_bool(s, keys::PREVIEW_AFTER_RENDER, false);
    l.preview_frame_numbers = read_bool(s, keys::PREVIEW_FRAME_NUMBERS, false);
    return l;
}

QStringList fixed_nuke_flags() {
    return {QStringLiteral("--cont")};
}

LaunchCheck check_launch(const LaunchSettings& s) {
    LaunchCheck c;
    c.cmd = nuke_command(s.nuke, s.nuke_env);
    const CommandCheck found = check_nuke_command(
        c.cmd, current_platform(), [](const QString& p) { return QFileInfo(p).isFile(); },
        [](const QString& name) { return !QStandardPaths::findExecutable(name).isEmpty(); });
    if (found == CommandCheck::MissingFile) {
        c.problem = LaunchProblem::NukeMissingFile;
        return c;
    }
    if (found == CommandCheck::NotOnPath) {
        c.problem = LaunchProblem::NukeNotOnPath;
        return c;
    }
    // A command that names an existing file is tested as named; otherwise the PATH lookup gives
    // the full path whose execute permission is tested.
    const QString program =
        QFileInfo(c.cmd).isFile() ? c.cmd : QStandardPaths::findExecutable(c.cmd);
    if (!QFileInfo(program).isExecutable()) {
        c.problem = LaunchProblem::NukeNotRunnable;
        return c;
    }
    if (!s.nuke_args) {
        c.problem = LaunchProblem::NukeArgs;
        return c;
    }
    // Farm checks run only in Slurm mode, in this order: sbatch, its arguments, the licences, then
    // the farm folder.
    if (s.mode == RenderMode::Slurm) {
        if (SlurmTools::path(QStringLiteral("sbatch"), s.farm.tools_dir).isEmpty()) {
            c.problem = LaunchProblem::NoSbatch;
            return c;
        }
        if (!s.farm_args_ok) {
            c.problem = LaunchProblem::FarmArgs;
            return c;
        }
        if (!valid_slurm_licenses(s.farm.licenses)) {
            c.problem = LaunchProblem::FarmLicenses;
            return c;
        }
        if (s.farm.farm_dir.isEmpty()) {
            c.problem = LaunchProblem::NoFarmDir;
            return c;
        }
    }
    RenderEngine::Launch& l = c.launch;
    l.cmd = c.cmd;
    // The user's arguments come first, then the --cont flag from fixed_nuke_flags.
    l.front_flags = *s.nuke_args + fixed_nuke_flags();
    l.workers = batch_worker_count(s.threads, physical_cores(), s.mode == RenderMode::Sequential);
    l.log_file = s.log_file;
    l.render_options = s.render_options;
    l.rules = s.rules;
    // Clamped again because the caller may have changed chunk_size after reading the settings.
    l.chunk_size = std::max(0, s.chunk_size);
    return c;
}

} // namespace morvane
