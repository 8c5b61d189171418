/*
 * Builds the Settings menu on the shared QSettings store and writes each choice back to it as soon
 * as it is made. Checkable actions take their state from the store when the menu is built and save
 * on toggle. Dialog actions prefill from the store, return without writing when cancelled, and
 * warn and save nothing when the entry fails its check. Most choices then emit `changed` with a
 * status message. Threads, thumbnails and language also emit their own signal so that listeners
 * can apply them at once.
 */
#include "gui/app/settings_menu.h"

#include "core/batch/preview_queue.h"
#include "core/batch/row_checks.h"
#include "core/engine/verdict.h"
#include "core/farm/slurm_engine.h"
#include "core/media/viewer_command.h"
#include "core/platform/language.h"
#include "core/platform/shell_words.h"
#include "core/platform/system_metrics.h"
#include "core/settings/settings_store.h"
#include "gui/ui/prompter.h"

#include <QActionGroup>
#include <algorithm>

namespace morvane {

namespace {

// The stored choices besides the system's language (read at the next start).
const char* const LANGUAGE_CHINESE = "zh_CN";
const char* const LANGUAGE_ENGLISH = "en";

} // namespace

// QSettings cannot be copied, so `s_` refers to the caller's store, which must outlive this menu
// and every action connected to it.
SettingsMenu::SettingsMenu(QSettings& settings, QWidget* parent)
    : QMenu(tr("设置"), parent), s_(settings) {
    // Each action gets an object name so that other code can find it with findChild regardless of
    // the interface language.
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
    // The check shows the store as it was when the menu was built; a change made to the key
    // elsewhere afterwards is not reflected here.
    errors_fail->setChecked(read_verdict_rules(s_).errors_fail);
    connect(errors_fail, &QAction::toggled, this, &SettingsMenu::set_errors_fail);
    // Off by default: the header and structure catch cut frames; decoding costs a full read.
    QAction* verify_pixels = addAction(tr("核对帧时解码全部像素"));
    verify_pixels->setObjectName(QStringLiteral("VerifyPixelsAction"));
    verify_pixels->setCheckable(true);
    verify_pixels->setChecked(read_verdict_rules(s_).verify_pixels);
    // Unlike the other switches, this one saves the key without emitting `changed`, so no status
    // message follows.
    connect(verify_pixels, &QAction::toggled, this,
            [this](bool on) { s_.setValue(QLatin1String(keys::VERIFY_PIXELS), on); });
    addSeparator();
    QAction* thumbnails = addAction(tr("显示缩略图"));
    thumbnails->setObjectName(QStringLiteral("ThumbnailsAction"));
    thumbnails->setCheckable(true);
    thumbnails->setChecked(read_bool(s_, keys::THUMBNAILS, true));
    connect(thumbnails, &QAction::toggled, this, &SettingsMenu::set_thumbnails);
    add(tr("设置查看器…"), "ViewerAction", &SettingsMenu::set_viewer_command);
    addSeparator();
    // Preview movies: read by the controller at each start, so the CLI honours them too.
    const auto add_switch = [this](const QString& text, const char* name, const char* key,
                                   const QString& on_text, const QString& off_text) {
        QAction* a = addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        a->setChecked(read_bool(s_, key, false));
        connect(a, &QAction::toggled, this, [this, key, on_text, off_text](bool on) {
            s_.setValue(QLatin1String(key), on);
            Q_EMIT changed(on ? on_text : off_text);
        });
    };
    add_switch(tr("完成后生成预览视频"), "PreviewAfterRenderAction", keys::PREVIEW_AFTER_RENDER,
               tr("完成后生成预览视频：已开启"), tr("完成后生成预览视频：已关闭"));
    add_switch(tr("预览视频显示帧号"), "PreviewFrameNumbersAction", keys::PREVIEW_FRAME_NUMBERS,
               tr("预览视频显示帧号：已开启"), tr("预览视频显示帧号：已关闭"));
    addSeparator();
    add(tr("农场设置…"), "FarmSettingsAction", &SettingsMenu::edit_farm_settings);
    addSeparator();
    build_language_menu();
}

void SettingsMenu::build_language_menu() {
    QMenu* menu = addMenu(tr("语言"));
    menu->setObjectName(QStringLiteral("LanguageMenu"));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    // A stored "zh" is read as the Chinese choice so that its item gets the check.
    QString stored = read_text(s_, LANGUAGE_KEY, QLatin1String(LANGUAGE_SYSTEM));
    if (stored == QLatin1String("zh"))
        stored = QLatin1String(LANGUAGE_CHINESE);
    // A language's own name is the same in every language, so that it can be found in any.
    const QString chinese = QStringLiteral("简体中文"); // untranslated: a language's own name
    const QString english = QStringLiteral("English");  // untranslated: a language's own name
    const struct {
        QString text;
        const char* value;
        const char* name;
    } items[] = {{tr("跟随系统"), LANGUAGE_SYSTEM, "LanguageSystemAction"},
                 {chinese, LANGUAGE_CHINESE, "LanguageChineseAction"},
                 {english, LANGUAGE_ENGLISH, "LanguageEnglishAction"}};
    for (const auto& item : items) {
        QAction* a = menu->addAction(item.text);
        a->setObjectName(QLatin1String(item.name));
        a->setCheckable(true);
        group->addAction(a);
        // Only an item whose value equals the stored text exactly is checked; the exclusive group
        // keeps it to one at most.
        a->setChecked(stored == QLatin1String(item.value));
        const QString value = QLatin1String(item.value);
        const QString text = item.text;
        // The value and text are copied into the lambda because `items` is local and is gone once
        // the constructor returns.
        connect(a, &QAction::triggered, this, [this, value, text] { set_language(value, text); });
    }
    // A value the menu does not offer is read as the system's language.
    if (!group->checkedAction())
        group->actions().constFirst()->setChecked(true);
}

void SettingsMenu::set_language(const QString& value, const QString& name) {
    // The same message goes to both signals, and the new language applies only from the next
    // start.
    s_.setValue(QLatin1String(LANGUAGE_KEY), value);
    const QString message = tr("界面语言已设为 %1，下次启动时生效").arg(name);
    Q_EMIT changed(message);
    Q_EMIT language_set(message);
}

void SettingsMenu::set_threads() {
    const int stored = read_int(s_, keys::THREADS, 0);
    // The dialog starts at the stored thread count if it is positive, otherwise at the physical
    // core count. For example, a stored 0 on an 8-core machine offers 8, and an unknown core count
    // offers 1. Entries are limited to 1–128.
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
    // A negative stored value is shown as 0, and 0 means each task renders its whole range in one
    // go. The spin box steps by 10 up to MAX_TASK_FRAMES.
    const int n = prompter().integer(this, tr("分块帧数"), tr("每块帧数（0 为整段一次渲染）："),
                                     std::max(0, read_int(s_, keys::CHUNK_SIZE, 0)), 0,
                                     MAX_TASK_FRAMES, 10, &ok);
    if (!ok)
        return;
    s_.setValue(QLatin1String(keys::CHUNK_SIZE), n);
    // The `%n` form lets tr pick the plural wording for n.
    Q_EMIT changed(n > 0 ? tr("分块帧数已设置为 %n", nullptr, n)
                         : tr("分块已关闭：每个任务整段一次渲染"));
}

void SettingsMenu::edit_farm_settings() {
    const SlurmSettings farm = read_slurm_settings(s_);
    // The folder, partition and licences come from the parsed Slurm settings, while the sbatch
    // arguments and visible paths are prefilled with their raw stored text.
    const std::optional<FarmFields> fields = prompter().farm_settings(
        this, {farm.farm_dir, farm.partition, read_text(s_, keys::SLURM_ARGS),
               read_text(s_, keys::FARM_PATHS), farm.licenses});
    if (!fields)
        return;
    // The sbatch arguments are split with Linux quoting rules whatever platform this runs on; text
    // that cannot be split is refused.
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
    // The five keys are written only after both checks pass, so a refused entry leaves every old
    // farm value in place.
    s_.setValue(QLatin1String(keys::FARM_DIR), fields->farm_dir);
    s_.setValue(QLatin1String(keys::SLURM_PARTITION), fields->partition);
    s_.setValue(QLatin1String(keys::SLURM_ARGS), fields->sbatch_args);
    s_.setValue(QLatin1String(keys::FARM_PATHS), fields->visible_paths);
    s_.setValue(QLatin1String(keys::SLURM_LICENSES), fields->licenses);
    // An empty folder or partition is shown as a placeholder word in the message rather than as a
    // blank.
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

void SettingsMenu::set_thumbnails(bool on) {
    s_.setValue(QLatin1String(keys::THUMBNAILS), on);
    Q_EMIT changed(on ? tr("显示缩略图：已开启") : tr("显示缩略图：已关闭"));
    Q_EMIT thumbnails_set(on);
}

void SettingsMenu::set_viewer_command() {
    const std::optional<QString> entered =
        prompter().text(parentWidget(), tr("设置查看器"),
                        tr("查看器命令，可用占位符：%1\n例如 djv {sequence} 或 rv {printf} -in "
                           "{first} -out {last}；"
                           "留空则用系统默认程序打开第一帧。")
                            .arg(viewer_placeholders().join(u' ')),
                        read_text(s_, keys::VIEWER_COMMAND));
    if (!entered)
        return;
    // The entry is trimmed, so a command of only spaces is saved as empty; an empty command clears
    // the viewer, and frames then open with the system's default program.
    const QString command = entered->trimmed();
    // The viewer command is split with the current platform's rules because it runs locally,
    // unlike the farm's sbatch arguments.
    if (!split_user_args(command, current_platform())) {
        prompter().warning(parentWidget(), tr("设置查看器"),
                           tr("%1，查看器未保存。").arg(unsplittable_args_text(tr("查看器命令"))));
        return;
    }
    s_.setValue(QLatin1String(keys::VIEWER_COMMAND), command);
    Q_EMIT changed(command.isEmpty() ? tr("查看器已清除：用系统默认程序打开第一帧")
                                     : tr("查看器已设置为 %1").arg(command));
}

} // namespace morvane
