/*
 * Maps a launch check's problem to the message morvane-cli prints and its exit status. A Nuke
 * executable or sbatch that cannot be found or run gives NO_NUKE. Arguments that cannot be split,
 * or a missing farm folder, give BAD_INPUT.
 */
#include "cli/launch_errors.h"

#include "cli/cli_options.h"
#include "core/platform/shell_words.h"

namespace morvane {

// Why the settings cannot launch, and the exit status for it.
std::pair<QString, int> launch_error(const LaunchCheck& c) {
    switch (c.problem) {
    case LaunchProblem::NukeMissingFile:
        return {QStringLiteral("无法找到指定的 Nuke 可执行文件：%1").arg(c.cmd), cli_exit::NO_NUKE};
    case LaunchProblem::NukeNotOnPath:
        return {
            QStringLiteral("未在系统 PATH 中找到 '%1' 命令，请用 --nuke 指定 Nuke。").arg(c.cmd),
            cli_exit::NO_NUKE};
    case LaunchProblem::NukeNotRunnable:
        return {QStringLiteral("无法启动 Nuke：%1 不是可执行文件").arg(c.cmd), cli_exit::NO_NUKE};
    case LaunchProblem::NukeArgs:
        return {unsplittable_args_text(QStringLiteral("设置 nuke_exec_args（Nuke 附加参数）")),
                cli_exit::BAD_INPUT};
    case LaunchProblem::NoSbatch:
        return {QStringLiteral("未找到 sbatch，无法提交到 Slurm 集群"), cli_exit::NO_NUKE};
    case LaunchProblem::FarmArgs:
        return {unsplittable_args_text(QStringLiteral("设置 slurm_args（sbatch 参数）")),
                cli_exit::BAD_INPUT};
    case LaunchProblem::NoFarmDir:
        return {QStringLiteral("请用 --farm-dir 或设置 farm_dir 指定农场文件夹"),
                cli_exit::BAD_INPUT};
    // None leaves the switch and ends with an empty message and DONE.
    case LaunchProblem::None:
        break;
    }
    return {QString(), cli_exit::DONE};
}

} // namespace morvane
