#include "core/batch/batch_controller.h"

#include "core/batch/batch_messages.h"
#include "core/batch/row_checks.h"
#include "core/engine/batch_engine.h"
#include "core/farm/slurm_engine.h"
#include "core/platform/steady_clock.h"
#include "core/tasks/task_list.h"

#include <QFileInfo>

namespace morvane {

BatchController::BatchController(TaskList& tasks, QObject* parent)
    : QObject(parent), tasks_(tasks), run_(tasks) {
    run_.setObjectName(QStringLiteral("BatchRun"));
    local_ = new BatchEngine(stop_event_, processes_, this);
    local_->setObjectName(QStringLiteral("BatchEngine"));
    farm_ = new SlurmEngine(this);
    farm_->setObjectName(QStringLiteral("SlurmEngine"));
    active_ = local_;
    for (RenderEngine* e : std::initializer_list<RenderEngine*>{local_, farm_})
        connect_engine(e);
    connect(&run_, &BatchRun::progress_changed, this, [this](long long done, long long total) {
        Q_EMIT progress(done, total, run_.rendered());
    });
    // Completion is seen inside the last task's end: that end is reported first.
    connect(
        &run_, &BatchRun::completed, this, [this] { end(); }, Qt::QueuedConnection);
}

BatchController::~BatchController() {
    // Stop and join the batch threads while the flag and process list they use still exist.
    delete local_;
    local_ = nullptr;
}

void BatchController::connect_engine(RenderEngine* e) {
    connect(e, &RenderEngine::task_started, this, &BatchController::on_started);
    connect(e, &RenderEngine::task_retried, this, &BatchController::on_retried);
    connect(e, &RenderEngine::task_stage, this, &BatchController::on_stage);
    connect(e, &RenderEngine::frames_numbered, this,
            [this](int row, const QList<int>& numbers) { numbers_[row] += numbers; });
    connect(e, &RenderEngine::frames_rendered, this, &BatchController::on_frames);
    connect(e, &RenderEngine::task_note, this, [this](int row, const QString& text) {
        if (!tasks_.contains(row))
            return;
        Q_EMIT log_line(text);
        Q_EMIT task_note(row, text);
    });
    connect(e, &RenderEngine::task_finished, this, &BatchController::on_finished);
    connect(e, &RenderEngine::submit_failed, this, [this] { end(true); });
    connect(e, &RenderEngine::idle, this, &BatchController::on_idle);
}

bool BatchController::running() const {
    return live_ || local_->busy() || farm_->busy();
}

bool BatchController::farm_jobs_open() const {
    return active_ == farm_ && farm_->jobs_open();
}

QString BatchController::farm_folder() const {
    return farm_->batch_dir();
}

bool BatchController::refuse(StartRefusal r) {
    Q_EMIT refused(r);
    return false;
}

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
    const std::optional<RunPlan> plan = run_.plan_missing(row, &check);
    if (!plan) {
        if (check.verdict == OutputVerdict::Unverifiable) {
            Q_EMIT log_line(QStringLiteral("任务%1 输出未核对：%2").arg(row + 1).arg(check.reason));
        } else {
            Q_EMIT log_line(QStringLiteral("任务%1 没有缺帧，无需渲染").arg(row + 1));
            tasks_.set_status(row, TaskStatus::done());
        }
        return refuse({StartRefusal::Why::NothingMissing, {}, {}, check});
    }
    if (!plan->refused.isEmpty())
        return refuse({StartRefusal::Why::Rows, *plan, {}, check});
    if (!check.reason.isEmpty())
        Q_EMIT log_line(QStringLiteral("任务%1 输出未核对：%2").arg(row + 1).arg(check.reason));
    Q_EMIT log_line(QStringLiteral("任务%1 仅渲染缺帧 %2：%3")
                        .arg(row + 1)
                        .arg(check.missing_frames.size())
                        .arg(frame_ranges_text(check.missing_frames)));
    return launch(*plan, RunScope::Single, settings);
}

RenderEngine* BatchController::engine_for(const LaunchSettings& settings) {
    if (settings.mode != RenderMode::Slurm)
        return local_;
    farm_->set_settings(settings.farm);
    return farm_;
}

bool BatchController::launch(const RunPlan& plan, RunScope scope, const LaunchSettings& settings) {
    LaunchCheck check = check_launch(settings);
    if (check.problem != LaunchProblem::None)
        return refuse({StartRefusal::Why::Launch, plan, check, {}});
    begin(plan, scope, engine_for(settings));
    Q_EMIT batch_started(int(plan.jobs.size()), plan.total);
    check.launch.jobs = plan.jobs;
    active_->launch(check.launch);
    return true;
}

void BatchController::begin(const RunPlan& plan, RunScope scope, RenderEngine* engine) {
    run_.begin(plan, scope);
    jobs_.clear();
    for (const RenderJob& j : plan.jobs)
        jobs_.insert(j.row, j);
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
            for (int r = 0; r < tasks_.size() && row < 0; ++r) {
                if (tasks_.at(r).nk == nk)
                    row = r;
            }
            if (row < 0) {
                tasks_.append({task_for_script(nk)});
                row = tasks_.size() - 1;
            }
            rows.append(row);
            return row;
        },
        &error);
    if (!ok) {
        Q_EMIT log_line(error);
        return false;
    }
    const RunPlan plan = run_.plan(rows);
    begin(plan, RunScope::All, farm_);
    Q_EMIT batch_started(int(plan.jobs.size()), plan.total);
    Q_EMIT log_line(QStringLiteral("已重新接管农场批次 %1").arg(folder));
    return true;
}

void BatchController::stop(const QString& finish) {
    Q_EMIT log_line(stop_message());
    if (live_) {
        stopping_ = true;
        stop_finish_ = finish;
    }
    stop_event_.set();
    active_->cancel();
    run_.stop();
    processes_.clear();
    if (live_ && !active_->busy())
        end();
}

void BatchController::abandon() {
    processes_.kill_all();
    farm_->abandon();
}

void BatchController::on_idle() {
    Q_EMIT idle();
    if (stopping_ && live_)
        end();
}

void BatchController::on_started(int row, const QString& name) {
    if (!tasks_.contains(row))
        return;
    run_.task_started(row);
    started_at_.insert(row, steady_seconds());
    Q_EMIT log_line(task_start_message(row, name));
    const auto job = jobs_.constFind(row);
    Q_EMIT task_started(row, name, 1,
                        job != jobs_.constEnd() ? job->frame_spans() : QList<FrameSpan>());
}

void BatchController::on_retried(int row, int attempt, const QList<FrameSpan>& spans) {
    if (!tasks_.contains(row) || spans.isEmpty() || run_.stopped())
        return;
    Q_EMIT task_started(row, QFileInfo(tasks_.at(row).nk).fileName(), attempt, spans);
}

void BatchController::on_stage(int row, const StageReport& stage) {
    if (run_.stopped() || !tasks_.contains(row))
        return;
    run_.task_stage(row, stage);
    Q_EMIT task_stage(row, stage);
}

void BatchController::on_frames(int row, int count) {
    const QList<int> numbers = numbers_.take(row);
    if (!tasks_.contains(row))
        return;
    // The row and the bar take the whole delivery at once; its frames are still told one by
    // one, each with the row's count as of that frame.
    const long long before = tasks_.at(row).frames_counted;
    run_.frames_rendered(row, count);
    for (int i = 0; i < count; ++i) {
        Q_EMIT frame_rendered(row,
                              i < numbers.size() ? std::optional<int>(numbers[i]) : std::nullopt,
                              before + i + 1);
    }
}

void BatchController::on_finished(int row, double seconds) {
    if (!tasks_.contains(row))
        return;
    // The engine that reports the end holds its result.
    const auto* engine = qobject_cast<const RenderEngine*>(sender());
    const JobResult r = (engine ? engine : active_)->result(row).value_or(JobResult{});
    const TaskStatus status = run_.task_finished(row, seconds, r);
    reported_.insert(row);
    for (const QString& line : task_end_messages(row, status, r, seconds))
        Q_EMIT log_line(line);
    Q_EMIT task_finished(row, status, r, seconds);
}

double BatchController::seconds_since(int row) const {
    const auto at = started_at_.constFind(row);
    return at != started_at_.constEnd() ? steady_seconds() - *at : 0.0;
}

void BatchController::end(bool submit_failed) {
    if (!live_)
        return;
    live_ = false;
    BatchSummary s;
    for (int row : run_.run_rows()) {
        if (!tasks_.contains(row))
            continue;
        const TaskStatus& status = tasks_.at(row).status;
        if (status.kind == TaskStatus::Kind::Cancelled && !reported_.contains(row))
            Q_EMIT task_dropped(row, seconds_since(row));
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
    stopping_ = false;
    Q_EMIT batch_finished(s);
}

} // namespace morvane
