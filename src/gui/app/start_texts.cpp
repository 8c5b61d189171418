#include "gui/app/start_texts.h"

#include "core/batch/row_checks.h"
#include "core/farm/slurm_settings.h"
#include "core/platform/shell_words.h"

#include <QCoreApplication>

namespace morvane {

QString refusal_line(int row, RowCheck::Problem p, const RunPlan& plan) {
    switch (p) {
    case RowCheck::Problem::Overlap:
        return QCoreApplication::translate("morvane::StartTexts", "第 %1 行：与任务%2 输出重叠")
            .arg(row + 1)
            .arg(plan.overlapping.value(row) + 1);
    case RowCheck::Problem::First:
        return QCoreApplication::translate("morvane::StartTexts", "第 %1 行：起始帧不是合法整数")
            .arg(row + 1);
    case RowCheck::Problem::Last:
        return QCoreApplication::translate("morvane::StartTexts", "第 %1 行：结束帧不是合法整数")
            .arg(row + 1);
    case RowCheck::Problem::Range:
        return QCoreApplication::translate("morvane::StartTexts", "第 %1 行：帧范围超过 %2 帧")
            .arg(row + 1)
            .arg(MAX_TASK_FRAMES);
    default:
        return QCoreApplication::translate("morvane::StartTexts", "第 %1 行：脚本路径不存在")
            .arg(row + 1);
    }
}

QString single_refusal(int row, RowCheck::Problem p, const QString& nk) {
    switch (p) {
    case RowCheck::Problem::First:
        return QCoreApplication::translate("morvane::StartTexts", "第 %1 行起始帧不是合法整数。")
            .arg(row + 1);
    case RowCheck::Problem::Last:
        return QCoreApplication::translate("morvane::StartTexts", "第 %1 行结束帧不是合法整数。")
            .arg(row + 1);
    case RowCheck::Problem::Range:
        return QCoreApplication::translate("morvane::StartTexts", "第 %1 行帧范围超过 %2 帧。")
            .arg(row + 1)
            .arg(MAX_TASK_FRAMES);
    default:
        return QCoreApplication::translate("morvane::StartTexts", "第 %1 行脚本路径不存在：\n%2")
            .arg(row + 1)
            .arg(nk);
    }
}

std::pair<QString, QString> launch_refusal(const LaunchCheck& c) {
    const QString error = QCoreApplication::translate("morvane::StartTexts", "错误");
    switch (c.problem) {
    case LaunchProblem::NukeMissingFile:
        return {error, QCoreApplication::translate("morvane::StartTexts",
                                                   "无法找到指定的 Nuke 可执行文件：\n%1")
                           .arg(c.cmd)};
    case LaunchProblem::NukeNotOnPath:
        return {error, QCoreApplication::translate(
                           "morvane::StartTexts",
                           "未在系统 PATH 中找到 'nuke' 命令，请检查 Nuke 安装路径。")};
    case LaunchProblem::NukeNotRunnable:
        return {error, QCoreApplication::translate("morvane::StartTexts",
                                                   "无法启动 Nuke：\n%1 不是可执行文件")
                           .arg(c.cmd)};
    case LaunchProblem::NukeArgs:
        return {error, unsplittable_args_text(QCoreApplication::translate(
                           "morvane::StartTexts", "设置 nuke_exec_args（Nuke 附加参数）"))};
    case LaunchProblem::NoSbatch:
        return {error, QCoreApplication::translate(
                           "morvane::StartTexts",
                           "未找到 sbatch，无法提交到 Slurm 集群。\n请在提交机上安装 "
                           "Slurm 的命令行工具，或切换到本机渲染模式。")};
    case LaunchProblem::FarmArgs:
        return {error, unsplittable_args_text(QCoreApplication::translate(
                           "morvane::StartTexts", "农场设置的 sbatch 参数"))};
    case LaunchProblem::FarmLicenses:
        return {QCoreApplication::translate("morvane::StartTexts", "农场设置"),
                QCoreApplication::translate("morvane::StartTexts", "%1。")
                    .arg(invalid_licenses_text())};
    case LaunchProblem::NoFarmDir:
        return {QCoreApplication::translate("morvane::StartTexts", "农场设置"),
                QCoreApplication::translate(
                    "morvane::StartTexts",
                    "请先在 设置 → 农场设置… 中填写农场文件夹（各节点上路径相同的"
                    "共享文件夹）。")};
    case LaunchProblem::None:
        break;
    }
    return {};
}

std::pair<QString, int> mode_notice(RenderMode mode, bool sbatch_found) {
    switch (mode) {
    case RenderMode::Slurm:
        if (!sbatch_found)
            return {QCoreApplication::translate(
                        "morvane::StartTexts",
                        "未找到 sbatch：农场模式需要在本机安装 Slurm 的命令行工具"),
                    0};
        return {QCoreApplication::translate(
                    "morvane::StartTexts",
                    "已切换为农场渲染：任务按分块提交到 Slurm 集群（设置 → 农场设置…）"),
                5000};
    case RenderMode::Sequential:
        return {QCoreApplication::translate(
                    "morvane::StartTexts",
                    "已切换为顺序渲染：按表格顺序逐个渲染（并行线程数将被忽略）"),
                5000};
    case RenderMode::Parallel:
        break;
    }
    return {QCoreApplication::translate("morvane::StartTexts",
                                        "已切换为并发渲染：同时渲染多个任务（受并行线程数影响）"),
            5000};
}

} // namespace morvane
