// The batch side of the main window: it hands starts and stops to the batch and its engine,
// and shows their progress on the status bar.
#include "core/batch/batch_engine.h"
#include "core/batch/batch_messages.h"
#include "core/batch/batch_rules.h"
#include "core/batch/batch_run.h"
#include "core/batch/verdict.h"
#include "core/batch/worker_count.h"
#include "core/farm/batch_record.h"
#include "core/farm/slurm_engine.h"
#include "core/platform/paths.h"
#include "core/platform/shell_words.h"
#include "core/platform/shutdown_command.h"
#include "core/platform/steady_clock.h"
#include "core/platform/system_metrics.h"
#include "core/render/output_check.h"
#include "core/render/stage.h"
#include "core/settings/settings_store.h"
#include "core/tasks/task_list.h"
#include "gui/app/main_window.h"
#include "gui/tasks/arrow_combo_box.h"
#include "gui/tasks/task_table.h"
#include "gui/ui/desktop.h"
#include "gui/ui/exec_picker.h"
#include "gui/ui/prompter.h"
#include "gui/ui/tray_notifications.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace morvane {

namespace {

void reset_progress(QProgressBar* bar) {
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("%p%"));
}

const QString FRAMES_FORMAT = QStringLiteral("%v/%m 帧 (%p%)");

// Why a row was refused, as the batch's list of problems names it.
QString refusal_line(int row, RowCheck::Problem p, const RunPlan& plan) {
    switch (p) {
    case RowCheck::Problem::Overlap:
        return QStringLiteral("第 %1 行：与任务%2 输出重叠")
            .arg(row + 1)
            .arg(plan.overlapping.value(row) + 1);
    case RowCheck::Problem::First:
        return QStringLiteral("第 %1 行：起始帧不是合法整数").arg(row + 1);
    case RowCheck::Problem::Last:
        return QStringLiteral("第 %1 行：结束帧不是合法整数").arg(row + 1);
    case RowCheck::Problem::Range:
        return QStringLiteral("第 %1 行：帧范围超过 %2 帧").arg(row + 1).arg(MAX_TASK_FRAMES);
    default:
        return QStringLiteral("第 %1 行：脚本路径不存在").arg(row + 1);
    }
}

} // namespace

void Main::start_batch() {
    QList<int> rows;
    for (int r = 0; r < tasks_->size(); ++r)
        rows.append(r);
    start_rows(rows, RunScope::All);
}

void Main::start_selected() {
    if (is_rendering()) {
        prompter().information(this, QStringLiteral("提示"),
                               QStringLiteral("当前正在渲染中，请先停止或等待完成。"));
        return;
    }
    const QList<int> rows = table_->selected_rows();
    if (rows.isEmpty()) {
        prompter().information(this, QStringLiteral("提示"),
                               QStringLiteral("请先在表格中选择要渲染的任务行。"));
        return;
    }
    QStringList shown;
    for (int r : rows)
        shown << QString::number(r + 1);
    log_msg(QStringLiteral("渲染选中任务：共 %1 行（%2）")
                .arg(rows.size())
                .arg(shown.join(QStringLiteral(", "))));
    start_rows(rows, RunScope::Selected);
}

// Resolves the Nuke command and the user's arguments, or tells why not; true when usable.
static bool resolve_command(QWidget* w, const QString& field, QSettings& s, QString* cmd,
                            QStringList* args) {
    const std::optional<QString> env =
        qEnvironmentVariableIsSet("NUKE_CMD")
            ? std::optional<QString>(qEnvironmentVariable("NUKE_CMD"))
            : std::nullopt;
    *cmd = nuke_command(field, env);
    const CommandCheck check = check_nuke_command(
        *cmd, current_platform(), [](const QString& p) { return QFileInfo(p).isFile(); },
        [](const QString& c) { return !QStandardPaths::findExecutable(c).isEmpty(); });
    if (check == CommandCheck::MissingFile) {
        prompter().critical(w, QStringLiteral("错误"),
                            QStringLiteral("无法找到指定的 Nuke 可执行文件：\n%1").arg(*cmd));
        return false;
    }
    if (check == CommandCheck::NotOnPath) {
        prompter().critical(
            w, QStringLiteral("错误"),
            QStringLiteral("未在系统 PATH 中找到 'nuke' 命令，请检查 Nuke 安装路径。"));
        return false;
    }
    const auto words = split_user_args(read_text(s, keys::NUKE_EXEC_ARGS), current_platform());
    if (!words) {
        prompter().critical(
            w, QStringLiteral("错误"),
            unsplittable_args_text(QStringLiteral("设置 nuke_exec_args（Nuke 附加参数）")));
        return false;
    }
    *args = *words;
    return true;
}

void Main::start_rows(const QList<int>& rows, RunScope scope) {
    if (rows.isEmpty())
        return;
    if (is_rendering()) {
        prompter().information(this, QStringLiteral("正在渲染"),
                               QStringLiteral("当前正在渲染任务，请先停止后再启动新的批量渲染。"));
        return;
    }
    const RunPlan plan = run_->plan(rows);
    if (!plan.refused.isEmpty()) {
        QStringList lines;
        for (const auto& [row, problem] : plan.refused)
            lines << refusal_line(row, problem, plan);
        prompter().warning(this, QStringLiteral("任务配置错误"),
                           QStringLiteral("以下任务配置存在问题，请检查：\n") + lines.join(u'\n'));
        if (plan.jobs.isEmpty())
            reset_progress(progress_);
        return;
    }
    if (plan.jobs.isEmpty()) {
        prompter().information(this, QStringLiteral("无有效任务"),
                               QStringLiteral("没有可渲染的有效任务，请检查脚本路径和帧范围。"));
        reset_progress(progress_);
        return;
    }
    run_->begin(plan, scope);
    launch(plan);
}

void Main::render_single_task(int row) {
    if (!single_row_can_start(row))
        return;
    const RunPlan plan = run_->plan({row});
    if (!accept_single_plan(row, plan))
        return;
    run_->begin(plan, RunScope::Single);
    launch(plan);
}

void Main::render_missing_frames(int row) {
    if (!single_row_can_start(row))
        return;
    OutputCheck check;
    const std::optional<RunPlan> plan = run_->plan_missing(row, &check);
    if (!plan) {
        if (check.verdict == OutputVerdict::Unverifiable) {
            log_msg(QStringLiteral("任务%1 输出未核对：%2").arg(row + 1).arg(check.reason));
            return;
        }
        log_msg(QStringLiteral("任务%1 没有缺帧，无需渲染").arg(row + 1));
        tasks_->set_status(row, TaskStatus::done());
        return;
    }
    if (!accept_single_plan(row, *plan))
        return;
    if (!check.reason.isEmpty())
        log_msg(QStringLiteral("任务%1 输出未核对：%2").arg(row + 1).arg(check.reason));
    log_msg(QStringLiteral("任务%1 仅渲染缺帧 %2：%3")
                .arg(row + 1)
                .arg(check.missing_frames.size())
                .arg(frame_ranges_text(check.missing_frames)));
    run_->begin(*plan, RunScope::Single);
    launch(*plan);
}

bool Main::single_row_can_start(int row) {
    if (is_rendering()) {
        prompter().information(this, QStringLiteral("正在渲染"),
                               QStringLiteral("当前正在渲染任务，请先停止后再启动单任务渲染。"));
        return false;
    }
    return tasks_->contains(row);
}

bool Main::accept_single_plan(int row, const RunPlan& plan) {
    if (plan.refused.isEmpty())
        return true;
    switch (plan.refused[0].second) {
    case RowCheck::Problem::First:
        prompter().warning(this, QStringLiteral("任务配置错误"),
                           QStringLiteral("第 %1 行起始帧不是合法整数。").arg(row + 1));
        break;
    case RowCheck::Problem::Last:
        prompter().warning(this, QStringLiteral("任务配置错误"),
                           QStringLiteral("第 %1 行结束帧不是合法整数。").arg(row + 1));
        break;
    case RowCheck::Problem::Range:
        prompter().warning(
            this, QStringLiteral("任务配置错误"),
            QStringLiteral("第 %1 行帧范围超过 %2 帧。").arg(row + 1).arg(MAX_TASK_FRAMES));
        break;
    default:
        prompter().warning(this, QStringLiteral("任务无效"),
                           QStringLiteral("第 %1 行脚本路径不存在：\n%2")
                               .arg(row + 1)
                               .arg(normalize_path(tasks_->at(row).nk)));
        break;
    }
    return false;
}

void Main::reset_batch_view() {
    stop_event_.clear();
    processes_.clear();
    batch_start_time_ = steady_seconds();
    pending_stages_.clear();
    progress_->setRange(0, int(std::min<long long>(run_->total(), INT_MAX)));
    progress_->setValue(0);
    set_bar_format(FRAMES_FORMAT);
    progress_->setToolTip(QString());
}

void Main::launch(const RunPlan& plan) {
    reset_batch_view();
    // The command is checked after the bar is set up: a refusal leaves it at 0 of the total.
    QString cmd;
    QStringList user_args;
    if (!resolve_command(this, exec_edit_ ? exec_edit_->text() : QString(), *s_, &cmd, &user_args))
        return;

    RenderEngine::Launch batch;
    batch.jobs = plan.jobs;
    batch.cmd = cmd;
    batch.front_flags = user_args + nuke_flags_;
    const QString mode = mode_cb_ ? mode_cb_->currentData().toString()
                                  : read_text(*s_, keys::RENDER_MODE, QStringLiteral("parallel"));
    batch.workers = batch_worker_count(read_int(*s_, keys::THREADS, 0), physical_cores(),
                                       mode == QLatin1String("sequential"));
    batch.log_file = log_file_;
    batch.render_options = render_options_;
    batch.rules = read_verdict_rules(*s_);
    batch.rules.licence_wait = licence_wait_;
    batch.chunk_size = std::max(0, read_int(*s_, keys::CHUNK_SIZE, 0));
    if (mode == QLatin1String("slurm")) {
        const SlurmSettings farm = read_slurm_settings(*s_);
        if (SlurmEngine::tool_path(QStringLiteral("sbatch"), farm.tools_dir).isEmpty()) {
            prompter().critical(
                this, QStringLiteral("错误"),
                QStringLiteral("未找到 sbatch，无法提交到 Slurm 集群。\n请在提交机上安装 "
                               "Slurm 的命令行工具，或切换到本机渲染模式。"));
            return;
        }
        if (!split_user_args(read_text(*s_, keys::SLURM_ARGS), Platform::Linux)) {
            prompter().critical(this, QStringLiteral("错误"),
                                unsplittable_args_text(QStringLiteral("农场设置的 sbatch 参数")));
            return;
        }
        if (farm.farm_dir.isEmpty()) {
            prompter().warning(
                this, QStringLiteral("农场设置"),
                QStringLiteral(
                    "请先在 设置 → 农场设置… 中填写农场文件夹（各节点上路径相同的共享文件夹）。"));
            return;
        }
        farm_engine_->set_settings(farm);
        active_engine_ = farm_engine_;
        log_msg(QStringLiteral("提交到 Slurm 集群：农场文件夹 %1").arg(farm.farm_dir));
    } else {
        active_engine_ = engine_;
    }
    active_engine_->launch(batch);
    act_start_->setEnabled(false);
    act_stop_->setEnabled(true);
    set_rendering_ui_locked(true);
    batch_finished_called_ = false;
}

void Main::offer_farm_reattach() {
    const SlurmSettings farm = read_slurm_settings(*s_);
    QStringList refused;
    QList<BatchRecord> records;
    const QStringList open = SlurmEngine::open_batches(farm.farm_dir, &refused, &records);
    for (const QString& why : refused)
        log_msg(why);
    if (open.isEmpty() || is_rendering())
        return;
    const QString dir = open.first();
    if (prompter().question(this, QStringLiteral("农场作业"),
                            QStringLiteral("上次退出时留在 Slurm 集群上运行的农场批次：\n%1\n%2\n"
                                           "是否重新接管，继续显示它的进度？")
                                .arg(dir, batch_record_summary(records.first())),
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::Yes) != QMessageBox::Yes)
        return;
    // The command and its arguments are the user's own now, never the record's.
    RenderEngine::Launch settings;
    QStringList user_args;
    if (!resolve_command(this, exec_edit_ ? exec_edit_->text() : QString(), *s_, &settings.cmd,
                         &user_args))
        return;
    settings.front_flags = user_args + nuke_flags_;
    settings.log_file = log_file_;
    settings.render_options = render_options_;
    farm_engine_->set_settings(farm);
    QList<int> rows;
    QString error;
    const bool ok = farm_engine_->attach(
        dir, settings,
        [this, &rows](const QString& nk, int) {
            int row = -1;
            for (int r = 0; r < tasks_->size() && row < 0; ++r) {
                if (tasks_->at(r).nk == nk)
                    row = r;
            }
            if (row < 0) {
                tasks_->append({task_for_script(nk)});
                row = tasks_->size() - 1;
            }
            rows.append(row);
            return row;
        },
        &error);
    if (!ok) {
        log_msg(error);
        return;
    }
    if (mode_cb_)
        mode_cb_->setCurrentIndex(mode_cb_->findData(QStringLiteral("slurm")));
    RunPlan plan = run_->plan(rows);
    run_->begin(plan, RunScope::All);
    reset_batch_view();
    active_engine_ = farm_engine_;
    act_start_->setEnabled(false);
    act_stop_->setEnabled(true);
    set_rendering_ui_locked(true);
    batch_finished_called_ = false;
    log_msg(QStringLiteral("已重新接管农场批次 %1").arg(dir));
}

void Main::stop_batch() {
    // Esc after a batch has ended must leave its result on the status bar.
    const bool running = is_rendering();
    stop_event_.set();
    pending_stages_.clear();
    if (paint_timer_)
        paint_timer_->stop();
    log_msg(stop_message());
    active_engine_->cancel();
    run_->stop();
    act_start_->setEnabled(true);
    act_stop_->setEnabled(false);
    set_rendering_ui_locked(false);
    batch_finished_called_ = false;
    if (running) {
        ad_label_->setText(QStringLiteral("渲染被用户取消"));
        progress_->setValue(0);
        progress_->setFormat(QStringLiteral("已取消"));
        progress_->setToolTip(QString());
    }
    processes_.clear();
}

void Main::set_rendering_ui_locked(bool locked) {
    is_rendering_ = locked;
    table_->set_locked(locked);
    for (QWidget* w :
         std::initializer_list<QWidget*>{btn_add_, btn_rm_, btn_clr_, act_start_selected_}) {
        if (w)
            w->setEnabled(!locked);
    }
}

bool Main::is_rendering() const {
    return is_rendering_ || engine_->busy() || farm_engine_->busy() ||
           (act_stop_ && act_stop_->isEnabled());
}

void Main::on_task_stage(int row, const StageReport& stage) {
    if (run_->stopped())
        return;
    // A chatty render reports hundreds of stages a second: keep the newest per row and paint
    // them a moment later, so that the window never falls behind its reports.
    pending_stages_.insert(row, stage);
    schedule_batch_paint();
}

void Main::on_frames(int row, int count) {
    run_->frames_rendered(row, count);
}

void Main::on_progress() {
    // The bar follows the count on the next paint.
    schedule_batch_paint();
}

void Main::schedule_batch_paint() {
    if (!paint_timer_) {
        paint_timer_ = new QTimer(this);
        paint_timer_->setSingleShot(true);
        paint_timer_->setInterval(40);
        connect(paint_timer_, &QTimer::timeout, this, &Main::paint_batch_reports);
    }
    if (!paint_timer_->isActive())
        paint_timer_->start();
}

void Main::paint_batch_reports() {
    if (paint_timer_)
        paint_timer_->stop();
    const QHash<int, StageReport> stages = std::exchange(pending_stages_, {});
    if (!run_->stopped()) {
        for (auto it = stages.constBegin(); it != stages.constEnd(); ++it) {
            const int row = it.key();
            run_->task_stage(row, it.value());
            const QString stage = stage_text(it.value());
            if (!tasks_->contains(row) || tasks_->at(row).status.kind != TaskStatus::Kind::Running)
                continue;
            statusBar()->showMessage(QStringLiteral("任务%1：%2").arg(row + 1).arg(stage), 1500);
            if (run_->run_rows().size() == 1 ||
                (mode_cb_ && mode_cb_->currentData().toString() == QLatin1String("sequential")))
                set_bar_format(stage + QStringLiteral(" · ") + FRAMES_FORMAT);
        }
    }
    // A count above the bar's maximum has passed it: the bar stays at its maximum, as it would
    // have shown every frame. After a stop the bar stays at the 0 the stop set, whatever reports
    // were still queued.
    const int shown = int(std::min<long long>(run_->done(), progress_->maximum()));
    if (!run_->stopped() && progress_->value() != shown)
        progress_->setValue(shown);
    if (!run_->stopped())
        set_bar_format(bar_format_);
}

void Main::set_bar_format(const QString& format) {
    bar_format_ = format;
    // Until a task ends without its frames, the bar's own value is the count rendered.
    const long long rendered = std::min<long long>(run_->rendered(), progress_->maximum());
    progress_->setFormat(
        rendered >= progress_->value()
            ? format
            : QString(format).replace(QStringLiteral("%v"), QString::number(rendered)));
}

void Main::on_task_started(int row, const QString& name) {
    if (!tasks_->contains(row))
        return;
    on_task_stage(row, StageReport::at(Stage::Preparing));
    paint_batch_reports();
    run_->task_started(row);
    log_msg(task_start_message(row, name));
}

void Main::on_task_finished(int row, double seconds) {
    if (!tasks_->contains(row))
        return;
    // Whatever this task reported before its end is painted first.
    paint_batch_reports();
    const JobResult r = active_engine_->result(row).value_or(JobResult{});
    const TaskStatus status = run_->task_finished(row, seconds, r);
    for (const QString& line : task_end_messages(row, status, r, seconds))
        log_msg(line);
    if (status.kind == TaskStatus::Kind::Cancelled)
        return;
    // The fill-up shows at once; the text still counts only what was rendered.
    progress_->setValue(int(std::min<long long>(run_->done(), progress_->maximum())));
    set_bar_format(bar_format_);
}

void Main::on_task_note(int row, const QString& text) {
    if (!run_->stopped() && tasks_->contains(row))
        log_msg(text);
}

void Main::batch_finished() {
    if (batch_finished_called_)
        return;
    batch_finished_called_ = true;
    const double elapsed = steady_seconds() - batch_start_time_;
    const QString finish = run_->finish_text();
    ad_label_->setText(QStringLiteral("%1，用时 %2 秒").arg(finish).arg(elapsed, 0, 'f', 1));
    open_log();
    QTimer::singleShot(10000, this, [this] { ad_label_->setText(ad_text_orig_); });
    const QString failures = run_->failure_text();
    // The bar keeps the batch's result, not the last task's stage, until the next start; the
    // reasons of the failures are in its tip.
    statusBar()->clearMessage();
    const int failed = run_->failed_count();
    set_bar_format(failed > 0 ? QStringLiteral("%1 · %2 个失败 · %v/%m 帧").arg(finish).arg(failed)
                              : QStringLiteral("%1 · %v/%m 帧").arg(finish));
    progress_->setToolTip(failures.isEmpty() ? finish : finish + QStringLiteral("，") + failures);
    log_msg(batch_end_message(finish, failures, QFileInfo(log_file_).fileName()));
    act_start_->setEnabled(true);
    act_stop_->setEnabled(false);
    set_rendering_ui_locked(false);
    show_all_done(elapsed, run_->failed_count());
    if (auto_cb_ && auto_cb_->isChecked()) {
        log_msg(QStringLiteral("%1s 后自动关机…").arg(60));
        shutdown_system(60);
    }
}

void Main::shutdown_system(int delay) {
    if (const auto c = shutdown_command(current_platform(), delay))
        start_detached(c->first, c->second); // may need rights the user lacks; never examined
}

} // namespace morvane
