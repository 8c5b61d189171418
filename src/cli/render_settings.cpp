/*
 * Builds a render run's settings by laying the command's options over the stored settings. It also
 * turns a launch check's problem into a translated message and an exit status. An option that was
 * given replaces the stored value and a missing one keeps it. The mode and the chunk size are
 * always taken from the command.
 */
#include "cli/render_settings.h"

#include "core/farm/slurm_settings.h"
#include "core/platform/paths.h"
#include "core/platform/shell_words.h"

#include <QCoreApplication>

namespace morvane {

// The settings of the run: the stored ones as the options change them.
LaunchSettings settings_for(const RenderCommand& c, const QSettings& s) {
    LaunchSettings l = read_launch_settings(s);
    l.nuke = c.nuke.value_or(l.nuke);
    // An argument text that cannot be split becomes an empty list here; the comment relies on the
    // options having been checked before this point.
    if (c.nuke_args) // checked with the options
        l.nuke_args = split_user_args(*c.nuke_args, current_platform()).value_or(QStringList());
    else if (c.nuke) // the stored arguments belong to the stored executable
        l.nuke_args = QStringList();
    // --farm wins over --sequential; with neither of them, tasks run in parallel.
    l.mode =
        c.farm ? RenderMode::Slurm : (c.sequential ? RenderMode::Sequential : RenderMode::Parallel);
    l.threads = c.threads.value_or(l.threads);
    // The chunk size has no stored fallback: the command's value, 0 included, is used as it is.
    l.chunk_size = c.chunk;
    l.rules.retries = c.retries.value_or(l.rules.retries);
    l.rules.stall_timeout = c.stall_timeout.value_or(l.rules.stall_timeout);
    l.rules.errors_fail = c.errors_fail.value_or(l.rules.errors_fail);
    if (c.farm_dir)
        l.farm.farm_dir = normalize_path(*c.farm_dir);
    l.farm.partition = c.partition.value_or(l.farm.partition);
    // The licences are trimmed whether they come from the option or from the stored settings.
    l.farm.licenses = c.licenses.value_or(l.farm.licenses).trimmed();
    if (c.slurm_args) {
        // sbatch arguments are always split by Linux rules, whatever platform runs the command.
        // farm_args_ok is set only here, when the option supplies the arguments; otherwise it
        // keeps its stored value.
        l.farm.sbatch_args =
            split_user_args(*c.slurm_args, Platform::Linux).value_or(QStringList());
        l.farm_args_ok = true;
    }
    return l;
}

// Why the settings cannot launch, and the exit status for it.
std::pair<QString, int> launch_error(const LaunchCheck& c) {
    switch (c.problem) {
    case LaunchProblem::NukeMissingFile:
        return {QCoreApplication::translate("morvane::RenderSettings",
                                            "无法找到指定的 Nuke 可执行文件：%1")
                    .arg(c.cmd),
                cli_exit::NO_NUKE};
    case LaunchProblem::NukeNotOnPath:
        return {
            QCoreApplication::translate("morvane::RenderSettings",
                                        "未在系统 PATH 中找到 '%1' 命令，请用 --nuke 指定 Nuke。")
                .arg(c.cmd),
            cli_exit::NO_NUKE};
    case LaunchProblem::NukeNotRunnable:
        return {QCoreApplication::translate("morvane::RenderSettings",
                                            "无法启动 Nuke：%1 不是可执行文件")
                    .arg(c.cmd),
                cli_exit::NO_NUKE};
    case LaunchProblem::NukeArgs:
        return {unsplittable_args_text(QCoreApplication::translate(
                    "morvane::RenderSettings", "设置 nuke_exec_args（Nuke 附加参数）")),
                cli_exit::BAD_INPUT};
    case LaunchProblem::NoSbatch:
        return {QCoreApplication::translate("morvane::RenderSettings",
                                            "未找到 sbatch，无法提交到 Slurm 集群"),
                cli_exit::NO_NUKE};
    case LaunchProblem::FarmArgs:
        return {unsplittable_args_text(QCoreApplication::translate(
                    "morvane::RenderSettings", "设置 slurm_args（sbatch 参数）")),
                cli_exit::BAD_INPUT};
    // Licences that cannot be used are reported with their own shared text, as bad input.
    case LaunchProblem::FarmLicenses:
        return {invalid_licenses_text(), cli_exit::BAD_INPUT};
    case LaunchProblem::NoFarmDir:
        return {QCoreApplication::translate("morvane::RenderSettings",
                                            "请用 --farm-dir 或设置 farm_dir 指定农场文件夹"),
                cli_exit::BAD_INPUT};
    case LaunchProblem::None:
        // None leaves the switch and ends with an empty message and DONE.
        break;
    }
    return {QString(), cli_exit::DONE};
}

} // namespace morvane
