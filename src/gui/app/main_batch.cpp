// The batch side of the main window: it hands starts and stops to the batch controller, tells
// why a start was refused, and shows the batch's reports.
#include "core/batch/batch_controller.h"
#include "core/batch/batch_estimate.h"
#include "core/batch/batch_messages.h"
#include "core/batch/row_checks.h"
#include "core/farm/slurm_engine.h"
#include "core/farm/slurm_tools.h"
#include "core/history/history_recorder.h"
#include "core/platform/paths.h"
#include "core/platform/shell_words.h"
#include "core/platform/shutdown_command.h"
#include "core/settings/settings_store.h"
#include "core/tasks/task_list.h"
#include "gui/app/batch_status_bar.h"
#include "gui/app/header_bar.h"
#include "gui/app/main_window.h"
#include "gui/app/start_texts.h"
#include "gui/tasks/task_table.h"
#include "gui/ui/desktop.h"
#include "gui/ui/prompter.h"
#include "gui/ui/tray_notifications.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace morvane {

// Wires the controller's and the recorder's signals to the status bar, the header and the table
// model. Running it twice would connect each handler twice and double every report.
void Main::connect_batch() {
    connect(batch_, &BatchController::refused, this, &Main::on_refused);
    connect(batch_, &BatchController::log_line, this, &Main::log_msg);
    // The render goes on without its history: said once, in the log and the status bar.
    connect(history_, &HistoryRecorder::unavailable, this, [this](const QString& message) {
        log_msg(message);
        status_->tell(message);
    });
    connect(batch_, &BatchController::batch_started, this, [this](int, long long frames) {
        status_->begin(frames);
        // The estimate counts workers from the same launch settings a start uses.
        estimate_->set_workers(estimate_workers(launch_settings()));
        // taking_up_ is true only inside offer_farm_take_up, so a taken-up farm batch does not log
        // a fresh submission.
        if (!taking_up_ && header_->mode() == RenderMode::Slurm)
            log_msg(tr("提交到 Slurm 集群：农场文件夹 %1").arg(read_slurm_settings(*s_).farm_dir));
        // One task at a time: the bar also shows its stage.
        stage_on_bar_ =
            batch_->run().run_rows().size() == 1 || header_->mode() == RenderMode::Sequential;
        set_rendering_ui_locked(true);
    });
    connect(batch_, &BatchController::task_started, this,
            [this](int row, const QString&, int attempt, const QList<FrameSpan>&) {
                // Retries (attempt 2 and up) post no stage from this handler.
                if (attempt == 1)
                    status_->report_stage(row, status_text(tasks_->at(row).status), stage_on_bar_);
            });
    connect(batch_, &BatchController::task_stage, this, [this](int row, const StageReport& stage) {
        status_->report_stage(row, stage_text(stage), stage_on_bar_);
    });
    connect(batch_, &BatchController::progress, this,
            [this](long long done, long long total, long long rendered) {
                // The total goes first, so a count that grew with joining tasks is not drawn
                // against the old maximum; after a stop set_total ignores it.
                status_->set_total(total);
                status_->report_count(done, rendered);
            });
    connect(batch_, &BatchController::tasks_added, this, [this](const QList<int>&, long long) {
        task_model_->holds_changed();
        // Tasks that joined a one-task batch run beside it unless the batch goes one by one.
        stage_on_bar_ = stage_on_bar_ && header_->mode() == RenderMode::Sequential;
    });
    connect(batch_, &BatchController::task_finished, this,
            [this](int, const TaskStatus& status, const JobResult&, double) {
                // Whatever the task reported before its end is painted first.
                status_->paint();
                // A cancelled task skips the immediate count; other ends push the run's counts at
                // once.
                if (status.kind != TaskStatus::Kind::Cancelled)
                    status_->report_count(batch_->run().done(), batch_->run().rendered(), true);
                task_model_->holds_changed();
            });
    connect(batch_, &BatchController::task_dropped, task_model_, &TaskTableModel::holds_changed);
    connect(batch_, &BatchController::paused_changed, this, [this](bool paused) {
        header_->show_paused(paused);
        status_->show_paused(paused);
    });
    connect(batch_, &BatchController::batch_finished, this, [this](const BatchSummary& s) {
        task_model_->holds_changed();
        // A failed submit unlocks at once. A stopped batch was already unlocked by stop_batch, and
        // a normal end waits 200 ms, with the summary copied into the timer's lambda.
        if (s.submit_failed)
            set_rendering_ui_locked(false);
        else if (!s.stopped)
            QTimer::singleShot(200, this, [this, s] { on_batch_finished(s); });
    });
}

// Stored launch settings, overridden by the field's text as typed and the box's current mode.
LaunchSettings Main::launch_settings() const {
    LaunchSettings l = read_launch_settings(*s_);
    l.nuke = header_->nuke_field();
    l.mode = header_->mode();
    l.log_file = log_file_;
    l.attempt_logs = QDir(get_default_data_dir()).filePath(QStringLiteral("logs"));
    return l;
}

// Hands every row to the controller, which checks them and signals refused for any it turns down.
void Main::start_batch() {
    if (is_rendering()) {
        prompter().information(this, tr("正在渲染"),
                               tr("当前正在渲染任务，请先停止后再启动新的批量渲染。"));
        return;
    }
    QList<int> rows;
    for (int r = 0; r < tasks_->size(); ++r)
        rows.append(r);
    // false picks the listed form of refusal in on_refused.
    single_start_ = false;
    batch_->start(rows, RunScope::All, launch_settings());
}

void Main::start_selected() {
    if (is_rendering()) {
        prompter().information(this, tr("提示"), tr("当前正在渲染中，请先停止或等待完成。"));
        return;
    }
    const QList<int> rows = table_->selected_rows();
    if (rows.isEmpty()) {
        prompter().information(this, tr("提示"), tr("请先在表格中选择要渲染的任务行。"));
        return;
    }
    QStringList shown;
    for (int r : rows)
        shown << QString::number(r + 1);
    // Rows show 1-based: selected rows 0 and 2 log as "1, 3".
    log_msg(tr("渲染选中任务：共 %n 行（%1）", nullptr, int(rows.size()))
                .arg(shown.join(QStringLiteral(", "))));
    single_start_ = false;
    batch_->start(rows, RunScope::Selected, launch_settings());
}

void Main::render_single_task(int row) {
    if (!single_row_can_start(row))
        return;
    single_start_ = true;
    batch_->start({row}, RunScope::Single, launch_settings());
}

void Main::render_missing_frames(int row) {
    if (!single_row_can_start(row))
        return;
    single_start_ = true;
    batch_->start_missing(row, launch_settings());
}

// A row outside the task list is refused without a message.
bool Main::single_row_can_start(int row) {
    if (is_rendering()) {
        prompter().information(this, tr("正在渲染"),
                               tr("当前正在渲染任务，请先停止后再启动单任务渲染。"));
        return false;
    }
    return tasks_->contains(row);
}

void Main::on_refused(const StartRefusal& r) {
    switch (r.why) {
    case StartRefusal::Why::Rows:
        if (single_start_) {
            // A single start sends one row, so the first refusal is that row's.
            const auto [row, problem] = r.plan.refused.first();
            prompter().warning(
                this, problem == RowCheck::Problem::Script ? tr("任务无效") : tr("任务配置错误"),
                single_refusal(row, problem, normalize_path(tasks_->at(row).nk)));
            return;
        }
        {
            QStringList lines;
            for (const auto& [row, problem] : r.plan.refused)
                lines << refusal_line(row, problem, r.plan);
            prompter().warning(this, tr("任务配置错误"),
                               tr("以下任务配置存在问题，请检查：\n%1").arg(lines.join(u'\n')));
        }
        // When some rows passed, the bar is left as it is.
        if (r.plan.jobs.isEmpty())
            status_->reset();
        return;
    case StartRefusal::Why::NoJobs:
        prompter().information(this, tr("无有效任务"),
                               tr("没有可渲染的有效任务，请检查脚本路径和帧范围。"));
        status_->reset();
        return;
    case StartRefusal::Why::Launch: {
        // The bar is left at 0 of the batch's total.
        if (!r.plan.jobs.isEmpty())
            status_->begin(r.plan.total);
        const auto [title, text] = launch_refusal(r.launch);
        // A missing farm folder is a warning; any other launch problem is critical.
        if (r.launch.problem == LaunchProblem::NoFarmDir)
            prompter().warning(this, title, text);
        else
            prompter().critical(this, title, text);
        return;
    }
    case StartRefusal::Why::Busy:
    // These two refusals show nothing here.
    case StartRefusal::Why::NothingMissing:
        return;
    }
}

void Main::on_mode_changed() {
    const RenderMode mode = header_->mode();
    // sbatch counts as found when a path for it resolves in the configured tools folder;
    // mode_notice picks the text and how long it stays.
    const bool sbatch =
        mode == RenderMode::Slurm &&
        !SlurmTools::path(QStringLiteral("sbatch"), read_slurm_settings(*s_).tools_dir).isEmpty();
    const auto [text, ms] = mode_notice(mode, sbatch);
    status_->showMessage(text, ms);
}

void Main::offer_farm_take_up() {
    const SlurmSettings farm = read_slurm_settings(*s_);
    QStringList refused;
    QList<BatchRecord> records;
    const QStringList open = SlurmEngine::open_batches(farm.farm_dir, &refused, &records);
    // Reasons for skipped batches are logged even when nothing is offered or a batch is running.
    for (const QString& why : refused)
        log_msg(why);
    if (open.isEmpty() || is_rendering())
        return;
    const QString dir = open.first();
    if (prompter().question(this, tr("农场作业"),
                            tr("上次退出时留在 Slurm 集群上运行的农场批次：\n%1\n%2\n"
                               "是否重新接管，继续显示它的进度？")
                                .arg(dir, batch_record_summary(records.first())),
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::Yes) != QMessageBox::Yes)
        return;
    single_start_ = false;
    // Set only around take_up, so the batch_started handler, if it fires inside take_up, skips the
    // submission line.
    taking_up_ = true;
    if (batch_->take_up(dir, launch_settings())) {
        header_->set_mode(RenderMode::Slurm);
        // Recomputed for the taken-up batch from its row count alone.
        stage_on_bar_ = batch_->run().run_rows().size() == 1;
    }
    taking_up_ = false;
}

void Main::stop_batch() {
    // Esc after a batch has ended must leave its result on the status bar.
    const bool running = is_rendering();
    batch_->stop();
    set_rendering_ui_locked(false);
    if (running)
        status_->show_cancelled();
}

void Main::stop_task(int row) {
    if (batch_->stop_task(row))
        task_model_->holds_changed();
}

void Main::requeue_rows(const QList<int>& rows) {
    batch_->requeue(rows);
}

void Main::rerender_failed() {
    // A batch winding down takes no task and cannot be started over yet.
    if (is_rendering() && !batch_is_live()) {
        prompter().information(this, tr("提示"), tr("当前正在渲染中，请先停止或等待完成。"));
        return;
    }
    single_start_ = false;
    batch_->rerender_failed(launch_settings());
}

void Main::toggle_pause() {
    if (batch_is_live())
        batch_->set_paused(!batch_->paused());
}

bool Main::batch_is_live() const {
    // Live means the interface is locked and the controller runs without stopping; toggle_pause
    // and rerender_failed rely on it.
    return is_rendering_ && batch_->running() && !batch_->stopping();
}

void Main::set_rendering_ui_locked(bool locked) {
    is_rendering_ = locked;
    table_->set_running(locked);
    header_->set_rendering(locked);
    pause_action_->setEnabled(locked);
}

bool Main::is_rendering() const {
    // Either flag is enough, so a controller still winding down after the unlock still counts as
    // rendering.
    return is_rendering_ || batch_->running();
}

void Main::on_batch_finished(const BatchSummary& s) {
    // The failure count comes from the run, not from the summary.
    status_->show_finished(s.finish, s.seconds, batch_->run().failed_count(), s.failures);
    // Unasked: the end's own words stay on the status bar if nothing can open the log.
    open_on_desktop(QUrl::fromLocalFile(log_file_));
    log_msg(batch_end_message(s.finish, s.failures, QFileInfo(log_file_).fileName()));
    set_rendering_ui_locked(false);
    show_all_done(s.seconds, batch_->run().failed_count());
    if (header_->shutdown_after()) {
        log_msg(tr("%1s 后自动关机…").arg(60));
        shutdown_system(60);
    }
}

void Main::shutdown_system(int delay) {
    // A platform with no shutdown command does nothing.
    if (const auto c = shutdown_command(current_platform(), delay))
        start_detached(c->first, c->second); // may need rights the user lacks; never examined
}

} // namespace morvane
