/*
 * Runs one render batch at a time over the task list. start, start_missing and take_up check rows
 * and settings, then begin resets the per-batch bookkeeping and makes either the local BatchEngine
 * or the SlurmEngine the active_ engine. Engine reports arrive keyed by TaskId and are mapped to
 * current rows through tasks_.row_of; reports for rows that are gone are dropped, and the rest are
 * fed into run_ and re-emitted as row signals and log lines. While live_, task-list inserts, moves
 * and removals reach the batch through appended_, send_order and forget_rows. The batch ends in
 * end(), which is called from stop, from run_'s queued completed signal, when the preview queue
 * goes idle, when the engine goes idle during a stop, or when a submit fails.
 */
#include "core/batch/batch_controller.h"

#include "core/batch/batch_messages.h"
#include "core/batch/preview_queue.h"
#include "core/batch/row_checks.h"
#include "core/engine/batch_engine.h"
#include "core/farm/slurm_engine.h"
#include "core/platform/steady_clock.h"
#include "core/render/attempt_log.h"
#include "core/tasks/task_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTimer>
#include <utility>

namespace morvane {

BatchController::BatchController(TaskList& tasks, QObject* parent)
    : QObject(parent), tasks_(tasks), run_(tasks) {
    run_.setObjectName(QStringLiteral("BatchRun"));
    // The local engine is given stop_event_ and processes_, which begin clears and stop sets. The
    // destructor deletes this engine before those members are destroyed.
    local_ = new BatchEngine(stop_event_, processes_, this);
    local_->setObjectName(QStringLiteral("BatchEngine"));
    farm_ = new SlurmEngine(this);
    farm_->setObjectName(QStringLiteral("SlurmEngine"));
    // active_ starts as the local engine, so engine(), stop() and set_paused have an engine to
    // call before the first batch.
    active_ = local_;
    previews_ = new PreviewQueue(this);
    previews_->setObjectName(QStringLiteral("PreviewQueue"));
    // A start is reported with done and total of -1, so the row shows its preview stage before the
    // first progress report arrives.
    connect(previews_, &PreviewQueue::started, this,
            [this](TaskId task) { on_preview_stage(task, -1, -1); });
    connect(previews_, &PreviewQueue::progress, this, &BatchController::on_preview_stage);
    connect(previews_, &PreviewQueue::finished, this, &BatchController::on_preview_finished);
    // A batch whose tasks have all ended waited for its previews.
    connect(previews_, &PreviewQueue::idle, this, [this] {
        // Only a live, unstopped batch whose run has completed ends here. A stopped batch ends
        // from stop or from on_idle instead.
        if (live_ && !stopping_ && run_.complete())
            end();
    });
    // Both engines stay connected for the controller's whole life, so a late report from the
    // engine of an earlier batch still reaches the handlers after active_ has changed.
    for (RenderEngine* e : std::initializer_list<RenderEngine*>{local_, farm_})
        connect_engine(e);
    connect(&run_, &BatchRun::progress_changed, this, [this](long long done, long long total) {
        Q_EMIT progress(done, total, run_.rendered());
    });
    // Completion is seen inside the last task's end: that end is reported first.
    connect(
        &run_, &BatchRun::completed, this,
        [this] {
            // A task may have joined since the last one ended.
            if (run_.complete() || run_.stopped())
                end();
        },
        Qt::QueuedConnection);
    connect_tasks();
}

// about_to_insert records the first new row. inserted then queues the ids of every row from that
// row to the end of the list. Ids are stored rather than rows, so moves or removals made before
// the join do not misplace them.
void BatchController::connect_tasks() {
    connect(&tasks_, &TaskList::about_to_insert, this,
            [this](int first, int) { inserting_ = first; });
    connect(&tasks_, &TaskList::inserted, this, [this] {
        // The exchange resets inserting_, so an inserted signal that had no matching
        // about_to_insert leaves first at -1 and is ignored.
        const int first = std::exchange(inserting_, -1);
        if (!live_ || stopping_ || first < 0)
            return;
        // A non-empty appended_ means a zero-delay join is already pending. A second insert in the
        // same turn of the event loop only extends the list and schedules no second timer.
        const bool scheduled = !appended_.isEmpty();
        for (int r = first; r < tasks_.size(); ++r)
            appended_.append(tasks_.id_at(r));
        if (!scheduled)
            QTimer::singleShot(0, this, &BatchController::join_appended);
    });
    // A move only reorders the waiting tasks, so the engine is simply sent the new table order.
    connect(&tasks_, &TaskList::moved, this, [this] {
        if (live_)
            send_order();
    });
    connect(&tasks_, &TaskList::about_to_remove, this, &BatchController::forget_rows);
    // A reset forgets rows 0 to size-1. On an empty list last is -1 and forget_rows does nothing.
    connect(&tasks_, &TaskList::about_to_reset, this,
            [this] { forget_rows(0, tasks_.size() - 1); });
}

// previews_ is deleted before local_, and farm_ is left to be deleted as a QObject child.
BatchController::~BatchController() {
    // The preview being made ends with its ffmpeg before the rows it reports on go.
    delete previews_;
    previews_ = nullptr;
    // Stop and join the batch threads while the flag and process list they use still exist.
    delete local_;
    local_ = nullptr;
}

void BatchController::connect_engine(RenderEngine* e) {
    connect(e, &RenderEngine::task_started, this, &BatchController::on_started);
    connect(e, &RenderEngine::task_retried, this, &BatchController::on_retried);
    connect(e, &RenderEngine::task_stage, this, &BatchController::on_stage);
    // Frame numbers arrive before their count and accumulate per task until on_frames takes them.
    connect(e, &RenderEngine::frames_numbered, this,
            [this](TaskId task, const QList<int>& numbers) { numbers_[task] += numbers; });
    connect(e, &RenderEngine::frame_took, this, [this](TaskId task, int frame, double seconds) {
        // A row of -1 means the task has left the list, so its report is dropped.
        const int row = tasks_.row_of(task);
        if (row >= 0)
            Q_EMIT frame_took(row, frame, seconds);
    });
    connect(e, &RenderEngine::frames_rendered, this, &BatchController::on_frames);
    connect(e, &RenderEngine::attempt_ended, this, [this](TaskId task, const AttemptReport& r) {
        const int row = tasks_.row_of(task);
        if (row >= 0)
            Q_EMIT attempt_ended(row, r);
    });
    connect(e, &RenderEngine::task_note, this, [this](TaskId task, const QString& text) {
        const int row = tasks_.row_of(task);
        if (row < 0)
            return;
        Q_EMIT log_line(text);
        Q_EMIT task_note(row, text);
    });
    connect(e, &RenderEngine::attempt_log, this, [this](TaskId task, const QString& path) {
        const int row = tasks_.row_of(task);
        if (row < 0)
            return;
        // logs_ is keyed by TaskId and is not cleared by begin, so a task's attempt logs
        // accumulate across batches until forget_rows removes them.
        logs_[task].append(path);
        Q_EMIT task_log(row, path);
    });
    connect(e, &RenderEngine::task_finished, this, &BatchController::on_finished);
    // A failed submit ends the batch with submit_failed set, which skips end's wait for previews.
    connect(e, &RenderEngine::submit_failed, this, [this] { end(true); });
    connect(e, &RenderEngine::idle, this, &BatchController::on_idle);
}

bool BatchController::running() const {
    // This stays true after end while an engine is still busy winding down, so start and take_up
    // refuse during that time.
    return live_ || local_->busy() || farm_->busy();
}

// This is false whenever the last batch ran on the local engine, even if the farm still records
// open jobs.
bool BatchController::farm_jobs_open() const {
    return active_ == farm_ && farm_->jobs_open();
}

QString BatchController::farm_folder() const {
    return farm_->batch_dir();
}

QStringList BatchController::task_logs(int row) const {
    return logs_.value(tasks_.id_at(row));
}

// refuse emits the refusal and returns false, so every refusing path can simply return its result.
bool BatchController::refuse(StartRefusal r) {
    Q_EMIT refused(r);
    return false;
}

// The checks run in order. Empty rows return false with no refused signal. A single refused row in
// the plan blocks the whole start, even when other rows could run. The settings are checked last,
// in launch.
bool BatchController::start(const QList<int>& rows, RunScope scope,
                            const LaunchSettings& settings) {
    if (rows.isEmpty())
        return false;
    if (running())
        return refuse({StartRefusal::Why::Busy, {}, {}, {}});
    const RunPlan plan = run_.plan(rows);
    if (!plan.refused.isEmpty())
        return refuse({StartRefusal::Why::Rows, plan, {}, {}});
    if (plan.jobs.isEmpty())
        return refuse({StartRefusal::Why::NoJobs, plan, {}, {}});
    return launch(plan, scope, settings);
}

bool BatchController::start_missing(int row, const LaunchSettings& settings) {
    if (running())
        return refuse({StartRefusal::Why::Busy, {}, {}, {}});
    if (!tasks_.contains(row))
        return false;
    OutputCheck check;
    // An empty plan means either the outputs could not be checked or nothing is missing. Only in
    // the second case is the row marked done.
    const std::optional<RunPlan> plan = run_.plan_missing(row, &check);
    if (!plan) {
        if (check.verdict == OutputVerdict::Unverifiable) {
            Q_EMIT log_line(tr("任务%1 输出未核对：%2").arg(row + 1).arg(check.reason));
        } else {
            Q_EMIT log_line(tr("任务%1 没有缺帧，无需渲染").arg(row + 1));
            tasks_.set_status(row, TaskStatus::done());
        }
        return refuse({StartRefusal::Why::NothingMissing, {}, {}, check});
    }
    if (!plan->refused.isEmpty())
        return refuse({StartRefusal::Why::Rows, *plan, {}, check});
    // A reason alongside a plan means part of the output could not be verified. The render still
    // goes ahead and the reason is logged.
    if (!check.reason.isEmpty())
        Q_EMIT log_line(tr("任务%1 输出未核对：%2").arg(row + 1).arg(check.reason));
    if (!check.bad_frames.isEmpty())
        Q_EMIT log_line(tr("任务%1 坏帧 %n：%2", nullptr, int(check.bad_frames.size()))
                            .arg(row + 1)
                            .arg(frame_ranges_text(check.bad_frames)));
    const QList<int> again = frames_to_render_again(check);
    Q_EMIT log_line(tr("任务%1 仅渲染缺帧 %n：%2", nullptr, int(again.size()))
                        .arg(row + 1)
                        .arg(frame_ranges_text(again)));
    // A missing-frames render always runs with the Single scope, whatever scope the last batch
    // used.
    return launch(*plan, RunScope::Single, settings);
}

RenderEngine* BatchController::engine_for(const LaunchSettings& settings) {
    // Every mode other than Slurm runs locally. The farm gets the settings before it is returned.
    if (settings.mode != RenderMode::Slurm)
        return local_;
    farm_->set_settings(settings.farm);
    return farm_;
}

// settings_ is stored and begin runs only after check_launch passes, so a refused launch leaves
// the previous batch's settings and state untouched.
bool BatchController::launch(const RunPlan& plan, RunScope scope, const LaunchSettings& settings) {
    LaunchCheck check = check_launch(settings);
    if (check.problem != LaunchProblem::None)
        return refuse({StartRefusal::Why::Launch, plan, check, {}});
    settings_ = settings;
    begin(plan, scope, engine_for(settings));
    Q_EMIT batch_started(int(plan.jobs.size()), plan.total);
    check.launch.jobs = plan.jobs;
    // The attempt-log folder is made once per batch, named from the current time and this
    // process's id.
    if (!settings.attempt_logs.isEmpty())
        check.launch.attempt_log_dir =
            make_batch_log_folder(settings.attempt_logs, QDateTime::currentDateTime(),
                                  QCoreApplication::applicationPid());
    active_->launch(check.launch);
    return true;
}

// Clears the per-batch state. stop_event_ is cleared so the last batch's stop cannot cancel the
// new jobs. logs_, verdicts_ and inserting_ are kept. active_ is switched last.
void BatchController::begin(const RunPlan& plan, RunScope scope, RenderEngine* engine) {
    run_.begin(plan, scope);
    jobs_.clear();
    for (const RenderJob& j : plan.jobs)
        jobs_.insert(j.id, j);
    appended_.clear();
    paused_ = false;
    engine->set_paused(false);
    stop_event_.clear();
    processes_.clear();
    numbers_.clear();
    started_at_.clear();
    reported_.clear();
    stopping_ = false;
    live_ = true;
    started_ = steady_seconds();
    active_ = engine;
}

// The launch is checked as a local Parallel run, so the user's own command is validated. The farm
// itself keeps the record's tools. attach calls back once for each script in the record to map it
// to a row.
bool BatchController::take_up(const QString& folder, const LaunchSettings& settings) {
    if (running())
        return refuse({StartRefusal::Why::Busy, {}, {}, {}});
    // The command and its arguments are the user's own now, never the record's.
    LaunchSettings local = settings;
    local.mode = RenderMode::Parallel; // the farm's tools and folder are the record's
    LaunchCheck check = check_launch(local);
    if (check.problem != LaunchProblem::None)
        return refuse({StartRefusal::Why::Launch, {}, check, {}});
    farm_->set_settings(settings.farm);
    QList<int> rows;
    QString error;
    const bool ok = farm_->attach(
        folder, check.launch,
        [this, &rows](const QString& nk, int) {
            int row = -1;
            // The loop stops at the first row whose script matches, because row >= 0 ends it.
            for (int r = 0; r < tasks_.size() && row < 0; ++r) {
                if (tasks_.at(r).nk == nk)
                    row = r;
            }
            if (row < 0) {
                // The append emits inserted, but live_ is still false at this point, so the new
                // row is not also queued as an appended row.
                tasks_.append({task_for_script(nk)});
                row = tasks_.size() - 1;
            }
            rows.append(row);
            return std::pair(row, tasks_.id_at(row));
        },
        &error);
    if (!ok) {
        Q_EMIT log_line(error);
        return false;
    }
    settings_ = settings;
    // The jobs are not handed to the farm here, because attach already took the batch up. begin
    // only records the plan and marks the batch live.
    const RunPlan plan = run_.plan(rows);
    begin(plan, RunScope::All, farm_);
    Q_EMIT batch_started(int(plan.jobs.size()), plan.total);
    Q_EMIT log_line(tr("已重新接管农场批次 %1").arg(folder));
    return true;
}

// stopping_ and the finish text are recorded only for a live batch. Previews, appended rows, the
// engine, the run and the local processes are stopped either way. The batch ends here if the
// engine is already idle, otherwise on_idle ends it.
void BatchController::stop(const QString& finish) {
    Q_EMIT log_line(stop_message());
    if (live_) {
        stopping_ = true;
        stop_finish_ = finish;
    }
    // Reported as stopped at once: the rows show their verdicts again before any is cancelled.
    previews_->stop();
    appended_.clear();
    stop_event_.set();
    active_->cancel();
    run_.stop();
    processes_.clear();
    // A paused engine is resumed, so it does not stay paused into the next batch.
    if (paused_) {
        paused_ = false;
        active_->set_paused(false);
        Q_EMIT paused_changed(false);
    }
    if (live_ && !active_->busy())
        end();
}

bool BatchController::holds(int row) const {
    return live_ && run_.holds(tasks_.id_at(row));
}

bool BatchController::waiting(int row) const {
    return live_ && run_.waiting(tasks_.id_at(row));
}

// The outputs of the new jobs and of the held jobs are compared. Each new row is matched to the
// first held row it overlaps, and overlaps between two new rows or between two held rows are
// ignored. For example, if new row 4 writes row 2's files, the plan refuses row 4 and its status
// shows 3.
void BatchController::refuse_running_overlaps(RunPlan& plan) {
    if (plan.jobs.isEmpty())
        return;
    QList<RowOutputs> outputs;
    QSet<int> fresh;
    for (const RenderJob& j : std::as_const(plan.jobs)) {
        outputs.append(job_outputs(j));
        fresh.insert(j.row);
    }
    for (const RenderJob& j : std::as_const(jobs_)) {
        const int row = tasks_.row_of(j.id);
        // Held jobs whose row is gone or whose task has ended are skipped. A row that is in this
        // plan is compared only as new.
        if (row < 0 || !run_.holds(j.id) || fresh.contains(row))
            continue;
        RenderJob now = j;
        // The job's row is refreshed because rows may have moved since the job was planned.
        now.row = row;
        outputs.append(job_outputs(now));
    }
    QHash<int, int> other_of; // a new row -> the held row it shares files with
    for (const OutputOverlap& o : output_overlaps(outputs, current_platform())) {
        if (fresh.contains(o.row) && !fresh.contains(o.other) && !other_of.contains(o.row))
            other_of.insert(o.row, o.other);
        else if (fresh.contains(o.other) && !fresh.contains(o.row) && !other_of.contains(o.other))
            other_of.insert(o.other, o.row);
    }
    if (other_of.isEmpty())
        return;
    QList<RenderJob> kept;
    for (const RenderJob& j : std::as_const(plan.jobs)) {
        const auto other = other_of.constFind(j.row);
        if (other == other_of.constEnd()) {
            kept.append(j);
            continue;
        }
        plan.refused.append({j.row, RowCheck::Problem::Overlap});
        plan.overlapping.insert(j.row, *other);
        tasks_.set_status(j.row, TaskStatus::output_overlap(*other + 1));
        // QHash::take removes the job's expected frames and returns 0 when none were recorded, so
        // the total drops by exactly what was counted for the job.
        plan.total -= plan.expected.take(j.id);
    }
    plan.jobs = kept;
}

// Works only on a live batch that is not stopping. Rows outside the list, rows already held and
// duplicate rows are filtered out before planning.
bool BatchController::add(const QList<int>& rows) {
    if (!live_ || stopping_)
        return false;
    QList<int> fresh;
    for (int row : rows) {
        if (tasks_.contains(row) && !run_.holds(tasks_.id_at(row)) && !fresh.contains(row))
            fresh.append(row);
    }
    if (fresh.isEmpty())
        return false;
    RunPlan plan = run_.plan(fresh);
    refuse_running_overlaps(plan);
    for (const auto& [row, problem] : std::as_const(plan.refused)) {
        Q_EMIT log_line(
            tr("任务%1 未加入队列：%2").arg(row + 1).arg(status_text(tasks_.at(row).status)));
    }
    if (plan.jobs.isEmpty())
        return false;
    run_.add(plan);
    QList<int> added;
    QStringList names;
    for (const RenderJob& j : std::as_const(plan.jobs)) {
        jobs_.insert(j.id, j);
        added.append(j.row);
        names.append(QFileInfo(j.nk).fileName());
    }
    Q_EMIT log_line(tr("已加入队列 %n 个任务：%1", nullptr, int(added.size()))
                        .arg(names.join(tr("、", "between script names"))));
    // The engine gets the new jobs first and then the full order, so the added tasks start at
    // their table position rather than at the end.
    active_->add(plan.jobs);
    send_order();
    Q_EMIT tasks_added(added, run_.total());
    return true;
}

void BatchController::join_appended() {
    // Swapping the list out empties appended_, so an insert made during add schedules a fresh
    // join. Ids whose rows have since been removed drop out here.
    const QList<TaskId> ids = std::exchange(appended_, {});
    QList<int> rows;
    for (TaskId id : ids) {
        const int row = tasks_.row_of(id);
        if (row >= 0)
            rows.append(row);
    }
    add(rows);
}

void BatchController::send_order() {
    QList<TaskId> order;
    for (int r = 0; r < tasks_.size(); ++r) {
        if (run_.waiting(tasks_.id_at(r)))
            order.append(tasks_.id_at(r));
    }
    active_->set_order(order);
}

// Logs are forgotten even when no batch runs. first is clamped to 0 and last is bounded by the
// list size. A waiting task is dropped; a running one is cancelled in both the run and the engine.
void BatchController::forget_rows(int first, int last) {
    for (int r = std::max(0, first); r <= last && r < tasks_.size(); ++r)
        logs_.remove(tasks_.id_at(r));
    if (!live_)
        return;
    for (int r = std::max(0, first); r <= last && r < tasks_.size(); ++r) {
        const TaskId id = tasks_.id_at(r);
        appended_.removeAll(id);
        if (run_.waiting(id)) {
            run_.drop(id);
            active_->cancel_task(id);
        } else if (run_.holds(id)) {
            Q_EMIT log_line(tr("任务%1 已移除，停止其渲染").arg(QString::number(r + 1)));
            run_.cancel_task(id);
            active_->cancel_task(id);
        }
    }
}

// A row that already shows Cancelled returns false, so stopping it again logs nothing and cancels
// nothing twice.
bool BatchController::stop_task(int row) {
    const TaskId id = tasks_.id_at(row);
    if (!live_ || stopping_ || !run_.holds(id) ||
        tasks_.at(row).status.kind == TaskStatus::Kind::Cancelled)
        return false;
    Q_EMIT log_line(tr("任务%1 已由用户停止").arg(row + 1));
    run_.cancel_task(id);
    active_->cancel_task(id);
    return true;
}

// Only rows in the list that have ended and are not held are kept, each once. They are sorted so
// they join or are listed in table order.
QList<int> BatchController::requeue(const QList<int>& rows) {
    QList<int> back;
    for (int row : rows) {
        if (!tasks_.contains(row) || back.contains(row) || !tasks_.at(row).status.has_ended() ||
            holds(row))
            continue;
        back.append(row);
    }
    if (back.isEmpty())
        return back;
    std::sort(back.begin(), back.end());
    if (live_ && !stopping_) {
        add(back);
    } else {
        // With no live batch the rows are only marked waiting; the next start renders them.
        for (int row : back)
            tasks_.set_run_state(row, TaskStatus::waiting(), false, std::nullopt);
        Q_EMIT log_line(tr("已重新排队 %n 个任务，下次开始时渲染", nullptr, int(back.size())));
    }
    return back;
}

bool BatchController::rerender_failed(const LaunchSettings& settings) {
    QList<int> failed;
    for (int r = 0; r < tasks_.size(); ++r) {
        if (tasks_.at(r).status.kind == TaskStatus::Kind::Failed && !holds(r))
            failed.append(r);
    }
    if (failed.isEmpty()) {
        Q_EMIT log_line(tr("没有失败的任务需要重新渲染"));
        return false;
    }
    Q_EMIT log_line(tr("重新渲染失败任务 %n 个", nullptr, int(failed.size())));
    // A batch that is stopping takes no rows, and no new batch is started while it winds down.
    if (live_)
        return !stopping_ && add(failed);
    return start(failed, RunScope::Selected, settings);
}

// Setting the same state again is a no-op. Pausing needs a live batch that is not stopping, but
// resuming is always allowed.
void BatchController::set_paused(bool paused) {
    if (paused == paused_ || (paused && (!live_ || stopping_)))
        return;
    paused_ = paused;
    active_->set_paused(paused);
    Q_EMIT log_line(paused ? tr("已暂停：正在渲染的任务继续，不再开始新任务")
                           : tr("已继续：等待中的任务按顺序开始"));
    Q_EMIT paused_changed(paused);
}

// Neither stopping_ nor live_ is touched here, so the batch does not end.
void BatchController::abandon() {
    processes_.kill_all();
    farm_->abandon();
}

// During a stop the batch waits for this signal, because stop ends it directly only when the
// engine was not busy.
void BatchController::on_idle() {
    Q_EMIT idle();
    if (stopping_ && live_)
        end();
}

void BatchController::on_started(TaskId task, const QString& name) {
    const int row = tasks_.row_of(task);
    if (row < 0)
        return;
    run_.task_started(task);
    // The start time lets end report how long a cancelled task ran before its engine dropped it.
    started_at_.insert(task, steady_seconds());
    Q_EMIT log_line(task_start_message(row, name));
    const auto job = jobs_.constFind(task);
    Q_EMIT task_started(row, name, 1,
                        job != jobs_.constEnd() ? job->frame_spans() : QList<FrameSpan>());
}

void BatchController::on_retried(TaskId task, int attempt, const QList<FrameSpan>& spans) {
    const int row = tasks_.row_of(task);
    // Retry reports are ignored after a stop and when they carry no spans.
    if (row < 0 || spans.isEmpty() || run_.stopped())
        return;
    Q_EMIT task_started(row, QFileInfo(tasks_.at(row).nk).fileName(), attempt, spans);
}

void BatchController::on_stage(TaskId task, const StageReport& stage) {
    const int row = tasks_.row_of(task);
    if (run_.stopped() || row < 0)
        return;
    run_.task_stage(task, stage);
    Q_EMIT task_stage(row, stage);
}

// Numbers are taken even when the row is gone, and run_ still counts the frames. For example, with
// before 10, count 3 and numbers {101, 102}, the signals carry (101, 11), (102, 12) and (none,
// 13).
void BatchController::on_frames(TaskId task, int count) {
    const QList<int> numbers = numbers_.take(task);
    const int row = tasks_.row_of(task);
    if (row < 0) {
        run_.frames_rendered(task, count);
        return;
    }
    // The row and the bar take the whole delivery at once; its frames are still told one by
    // one, each with the row's count as of that frame.
    const long long before = tasks_.at(row).frames_counted;
    run_.frames_rendered(task, count);
    for (int i = 0; i < count; ++i) {
        Q_EMIT frame_rendered(row,
                              i < numbers.size() ? std::optional<int>(numbers[i]) : std::nullopt,
                              before + i + 1);
    }
}

void BatchController::on_finished(TaskId task, double seconds) {
    // The engine that reports the end holds its result.
    const auto* engine = qobject_cast<const RenderEngine*>(sender());
    // The engine that sent the signal is asked rather than active_, because active_ may already
    // belong to another batch. A missing result becomes a default JobResult.
    const JobResult r = (engine ? engine : active_)->result(task).value_or(JobResult{});
    const TaskStatus status = run_.task_finished(task, seconds, r);
    const int row = tasks_.row_of(task);
    if (row < 0)
        return;
    // reported_ stops end from also emitting task_dropped for this task.
    reported_.insert(task);
    for (const QString& line : task_end_messages(row, status, r, seconds))
        Q_EMIT log_line(line);
    Q_EMIT task_finished(row, status, r, seconds);
    if (settings_.preview_after_render && status.kind == TaskStatus::Kind::Done && !run_.stopped())
        queue_preview(row, settings_.preview_frame_numbers);
}

// Rows already previewing are skipped silently. The result is true when at least one preview was
// queued.
bool BatchController::make_previews(const QList<int>& rows, const LaunchSettings& settings) {
    bool queued = false;
    for (int row : rows) {
        if (!tasks_.contains(row) || previewing(row))
            continue;
        if (tasks_.at(row).status.kind != TaskStatus::Kind::Done || holds(row)) {
            Q_EMIT log_line(tr("任务%1 未生成预览视频：只有已完成的任务可以生成").arg(row + 1));
            continue;
        }
        queued = queue_preview(row, settings.preview_frame_numbers) || queued;
    }
    return queued;
}

bool BatchController::previewing(int row) const {
    return tasks_.contains(row) && previews_->holds(tasks_.id_at(row));
}

bool BatchController::queue_preview(int row, bool frame_numbers) {
    const TaskId id = tasks_.id_at(row);
    RenderJob job;
    if (const auto it = jobs_.constFind(id); it != jobs_.constEnd()) {
        // jobs_ survives end and is only cleared by the next begin, so the last batch's job is
        // reused after the batch has ended.
        job = *it; // as it was rendered; its range is the whole of it, also for a retry
    } else {
        const Task& t = tasks_.at(row);
        // A task the current batch never ran is checked afresh from its row's script, range and
        // node.
        const RowCheck c = check_row(row, {t.nk, t.first, t.last, t.node_name()});
        if (c.problem != RowCheck::Problem::None) {
            Q_EMIT log_line(tr("任务%1 未生成预览视频：帧范围或脚本无效").arg(row + 1));
            return false;
        }
        job = c.job;
    }
    previews_->add({id, job.nk, job.node, job.first, job.last, frame_numbers});
    return true;
}

void BatchController::on_preview_stage(TaskId task, long long done, long long total) {
    const int row = tasks_.row_of(task);
    // Progress posted by a preview that a stop has ended since is late.
    if (row < 0 || !previews_->holds(task))
        return;
    // Only the first stage saves the row's status. Later stages would otherwise save the preview's
    // own Running status as the verdict.
    if (!verdicts_.contains(task))
        verdicts_.insert(task, tasks_.at(row).status);
    const TaskStatus shown = TaskStatus::running(StageReport::preview(done, total));
    tasks_.set_status(row, shown);
    Q_EMIT task_stage(row, shown.stage);
}

void BatchController::on_preview_finished(TaskId task, const PreviewResult& result) {
    const std::optional<TaskStatus> verdict =
        verdicts_.contains(task) ? std::optional(verdicts_.take(task)) : std::nullopt;
    const int row = tasks_.row_of(task);
    if (row < 0)
        return;
    // The row shows its verdict again, unless something else (a new render) took it since.
    const TaskStatus& now = tasks_.at(row).status;
    if (verdict && now.kind == TaskStatus::Kind::Running && now.stage.stage == Stage::Preview)
        tasks_.set_status(row, *verdict);
    for (const QString& line : preview_messages(row, result))
        Q_EMIT log_line(line);
    Q_EMIT preview_finished(row, result);
}

double BatchController::seconds_since(TaskId task) const {
    const auto at = started_at_.constFind(task);
    // A task that never started counts as 0 seconds.
    return at != started_at_.constEnd() ? steady_seconds() - *at : 0.0;
}

void BatchController::end(bool submit_failed) {
    if (!live_)
        return;
    // The batch ends once its previews are made too (see the queue's idle), or on a stop.
    if (!submit_failed && !stopping_ && previews_->busy())
        return;
    live_ = false;
    appended_.clear();
    if (paused_) {
        paused_ = false;
        active_->set_paused(false);
        Q_EMIT paused_changed(false);
    }
    BatchSummary s;
    for (TaskId task : run_.run_tasks()) {
        const int row = tasks_.row_of(task);
        if (row < 0)
            continue;
        // Any status that is neither Done nor Cancelled is counted as failed.
        const TaskStatus& status = tasks_.at(row).status;
        if (status.kind == TaskStatus::Kind::Cancelled && !reported_.contains(task))
            Q_EMIT task_dropped(row, seconds_since(task));
        if (status.kind == TaskStatus::Kind::Done)
            ++s.done;
        else if (status.kind == TaskStatus::Kind::Cancelled)
            ++s.cancelled;
        else
            ++s.failed;
    }
    s.seconds = steady_seconds() - started_;
    s.stopped = stopping_;
    s.submit_failed = submit_failed;
    s.finish = stopping_ ? stop_finish_ : run_.finish_text();
    s.failures = run_.failure_text();
    // stopping_ is copied into the summary before it is reset, and it is reset before
    // batch_finished, so a listener that starts a new batch finds the controller not stopping.
    stopping_ = false;
    Q_EMIT batch_finished(s);
}

} // namespace morvane
