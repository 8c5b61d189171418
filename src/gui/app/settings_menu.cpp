#include "gui/app/settings_menu.h"

#include "core/batch/row_checks.h"
#include "core/engine/verdict.h"
#include "core/farm/slurm_engine.h"
#include "core/platform/shell_words.h"
#include "core/platform/system_metrics.h"
#include "core/settings/settings_store.h"
#include "gui/ui/prompter.h"

#include <algorithm>

namespace morvane {

SettingsMenu::SettingsMenu(QSettings& settings, QWidget* parent)
    : QMenu(tr("设置"), parent), s_(settings) {
    auto add = [this](const QString& text, const char* name, void (SettingsMenu::*slot)()) {
        QAction* a = addAction(text, this, slot);
        a->setObjectName(QLatin1String(name));
    };
    add(tr("并行线程数…"), "ThreadsAction", &SettingsMenu::set_threads);
    add(tr("分块帧数…"), "ChunkSizeAction", &SettingsMenu::set_chunk_size);
    addSeparator();
    add(tr("失败重试次数…"), "RetriesAction", &SettingsMenu::set_retries);
    add(tr("卡住超时（秒）…"), "StallTimeoutAction", &SettingsMenu::set_stall_timeout);
    QAction* errors_fail = addAction(tr("输出报错视为失败"));
    errors_fail->setObjectName(QStringLiteral("ErrorsFailAction"));
    errors_fail->setCheckable(true);
    errors_fail->setChecked(read_verdict_rules(s_).errors_fail);
    connect(errors_fail, &QAction::toggled, this, &SettingsMenu::set_errors_fail);
    addSeparator();
    add(tr("农场设置…"), "FarmSettingsAction", &SettingsMenu::edit_farm_settings);
}

void SettingsMenu::set_threads() {
    const int stored = read_int(s_, keys::THREADS, 0);
    const int initial = stored > 0 ? stored : std::max(1, physical_cores().value_or(1));
    bool ok = false;
    const int num = prompter().integer(parentWidget(), tr("并行线程数"), tr("线程数："), initial, 1,
                                       128, 1, &ok);
    if (!ok)
        return;
    s_.setValue(QLatin1String(keys::THREADS), num);
    Q_EMIT changed(tr("并行线程数已设置为 %1").arg(num));
    Q_EMIT threads_set(num);
}

void SettingsMenu::set_chunk_size() {
    bool ok = false;
    const int n = prompter().integer(this, tr("分块帧数"), tr("每块帧数（0 为整段一次渲染）："),
                                     std::max(0, read_int(s_, keys::CHUNK_SIZE, 0)), 0,
                                     MAX_TASK_FRAMES, 10, &ok);
    if (!ok)
        return;
    s_.setValue(QLatin1String(keys::CHUNK_SIZE), n);
    Q_EMIT changed(n > 0 ? tr("分块帧数已设置为 %n", nullptr, n)
                         : tr("分块已关闭：每个任务整段一次渲染"));
}

void SettingsMenu::edit_farm_settings() {
    const SlurmSettings farm = read_slurm_settings(s_);
    const std::optional<FarmFields> fields = prompter().farm_settings(
        this, {farm.farm_dir, farm.partition, read_text(s_, keys::SLURM_ARGS),
               read_text(s_, keys::FARM_PATHS), farm.licenses});
    if (!fields)
        return;
    if (!split_user_args(fields->sbatch_args, Platform::Linux)) {
        prompter().warning(
            parentWidget(), tr("农场设置"),
            tr("%1，农场设置未保存。").arg(unsplittable_args_text(tr("sbatch 参数"))));
        return;
    }
    if (!valid_slurm_licenses(fields->licenses)) {
        prompter().warning(parentWidget(), tr("农场设置"),
                           tr("%1，农场设置未保存。").arg(invalid_licenses_text()));
        return;
    }
    s_.setValue(QLatin1String(keys::FARM_DIR), fields->farm_dir);
    s_.setValue(QLatin1String(keys::SLURM_PARTITION), fields->partition);
    s_.setValue(QLatin1String(keys::SLURM_ARGS), fields->sbatch_args);
    s_.setValue(QLatin1String(keys::FARM_PATHS), fields->visible_paths);
    s_.setValue(QLatin1String(keys::SLURM_LICENSES), fields->licenses);
    Q_EMIT changed(tr("农场设置已保存：文件夹 %1，分区 %2")
                       .arg(fields->farm_dir.isEmpty() ? tr("（未设置）") : fields->farm_dir,
                            fields->partition.isEmpty() ? tr("（默认）") : fields->partition));
}

void SettingsMenu::set_retries() {
    bool ok = false;
    const int n =
        prompter().integer(parentWidget(), tr("失败重试次数"), tr("重试次数："),
                           read_verdict_rules(s_).retries, 0, VerdictRules::MAX_RETRIES, 1, &ok);
    if (!ok)
        return;
    s_.setValue(QLatin1String(keys::RETRIES), n);
    Q_EMIT changed(tr("失败重试次数已设置为 %1").arg(n));
}

void SettingsMenu::set_stall_timeout() {
    bool ok = false;
    const int n =
        prompter().integer(this, tr("卡住超时"), tr("无输出多少秒视为卡住（0 为不限）："),
                           read_verdict_rules(s_).stall_timeout, 0, 7 * 24 * 3600, 60, &ok);
    if (!ok)
        return;
    s_.setValue(QLatin1String(keys::STALL_TIMEOUT), n);
    Q_EMIT changed(n > 0 ? tr("卡住超时已设置为 %n 秒", nullptr, n) : tr("卡住超时已关闭"));
}

void SettingsMenu::set_errors_fail(bool on) {
    s_.setValue(QLatin1String(keys::ERRORS_FAIL), on);
    Q_EMIT changed(on ? tr("输出报错视为失败：已开启")
                      : tr("输出报错视为失败：已关闭（帧齐全时仍算完成）"));
}

} // namespace morvane
