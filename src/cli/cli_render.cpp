#include "cli/cli_render.h"

#include "cli/cli_inputs.h"
#include "cli/json_events.h"
#include "cli/terminal_view.h"
#include "core/batch/batch_engine.h"
#include "core/batch/batch_messages.h"
#include "core/batch/batch_rules.h"
#include "core/batch/batch_run.h"
#include "core/batch/chunks.h"
#include "core/batch/verdict.h"
#include "core/batch/worker_count.h"
#include "core/farm/slurm_engine.h"
#include "core/platform/paths.h"
#include "core/platform/shell_words.h"
#include "core/platform/steady_clock.h"
#include "core/platform/system_metrics.h"
#include "core/platform/termination_signals.h"
#include "core/render/nuke_command.h"
#include "core/render/output_check.h"
#include "core/render/render_log.h"
#include "core/settings/settings_store.h"
#include "core/tasks/task_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QStandardPaths>
#include <cstdio>

#include <QSet>
#include <cmath>
#include <cstdlib>

namespace morvane {

namespace {

void put_err(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fflush(stderr);
}

// The machine word for why a task ended as it did.
QString reason_word(const TaskStatus& s) {
    if (s.kind == TaskStatus::Kind::Cancelled)
        return QStringLiteral("stopped");
    if (s.kind != TaskStatus::Kind::Failed)
        return QString();
    switch (s.reason) {
    case TaskStatus::Reason::Errors:
        return QStringLiteral("errors");
    case TaskStatus::Reason::Licence:
        return QStringLiteral("licence");
    case TaskStatus::Reason::Missing:
        return QStringLiteral("missing");
    case TaskStatus::Reason::Stalled:
        return QStringLiteral("stalled");
    default:
        return QStringLiteral("run");
    }
}

// Seconds to the millisecond, as events carry them.
double rounded(double seconds) {
    return std::round(seconds * 1000.0) / 1000.0;
}

QString status_word(const TaskStatus& s) {
    switch (s.kind) {
    case TaskStatus::Kind::Done:
        return QStringLiteral("done");
    case TaskStatus::Kind::Cancelled:
        return QStringLiteral("cancelled");
    default:
        return QStringLiteral("failed");
    }
}

// The Nuke command and the user's arguments, as the window finds them: --nuke, else the
// setting, else NUKE_CMD, else `nuke` on PATH. Empty with `*error` set when it cannot be found
// or run.
QString resolve_nuke(const RenderCommand& c, const QSettings& s, QStringList* user_args,
                     QString* error) {
    const QString field = c.nuke.value_or(read_text(s, keys::NUKE_EXEC));
    const std::optional<QString> env =
        qEnvironmentVariableIsSet("NUKE_CMD")
            ? std::optional<QString>(qEnvironmentVariable("NUKE_CMD"))
            : std::nullopt;
    QString cmd = nuke_command(field, env);
    const CommandCheck check = check_nuke_command(
        cmd, current_platform(), [](const QString& p) { return QFileInfo(p).isFile(); },
        [](const QString& name) { return !QStandardPaths::findExecutable(name).isEmpty(); });
    if (check == CommandCheck::MissingFile) {
        *error = QStringLiteral("无法找到指定的 Nuke 可执行文件：%1").arg(cmd);
        return QString();
    }
    if (check == CommandCheck::NotOnPath) {
        *error = QStringLiteral("未在系统 PATH 中找到 '%1' 命令，请用 --nuke 指定 Nuke。").arg(cmd);
        return QString();
    }
    const QString program = QFileInfo(cmd).isFile() ? cmd : QStandardPaths::findExecutable(cmd);
    if (!QFileInfo(program).isExecutable()) {
        *error = QStringLiteral("无法启动 Nuke：%1 不是可执行文件").arg(cmd);
        return QString();
    }
    // The stored arguments belong to the stored executable.
    if (c.nuke_args)
        *user_args = split_user_args(*c.nuke_args, current_platform());
    else if (!c.nuke)
        *user_args = split_user_args(read_text(s, keys::NUKE_EXEC_ARGS), current_platform());
    return cmd;
}

// One batch from start to end: the core model, the engine, the log, the events and the view.
class Session : public QObject {
public:
    Session(const RenderCommand& c, TaskList& tasks, QString log_file,
            std::unique_ptr<RenderEngine> farm)
        : c_(c), tasks_(tasks), run_(tasks),
          engine_(farm ? std::move(farm) : std::make_unique<BatchEngine>(stop_, processes_)),
          log_file_(std::move(log_file)), view_(stderr, TerminalView::is_terminal(stderr)),
          signals_(nullptr, TerminationSignals::Delivery::Every) {
        connect(engine_.get(), &RenderEngine::task_started, this, &Session::on_started);
        connect(engine_.get(), &RenderEngine::task_retried, this, &Session::on_retried);
        connect(engine_.get(), &RenderEngine::task_stage, this, &Session::on_stage);
        connect(engine_.get(), &RenderEngine::frames_numbered, this,
                [this](int row, const QList<int>& numbers) { numbers_[row] += numbers; });
        connect(engine_.get(), &RenderEngine::frames_rendered, this, &Session::on_frames);
        connect(engine_.get(), &RenderEngine::task_note, this,
                [this](int, const QString& text) { log(text); });
        connect(engine_.get(), &RenderEngine::task_finished, this, &Session::on_finished);
        connect(engine_.get(), &RenderEngine::submit_failed, this,
                [this] { end(cli_exit::FAILED); });
        connect(engine_.get(), &RenderEngine::idle, this, [this] {
            if (stopping_)
                end(cli_exit::INTERRUPTED);
        });
        connect(&run_, &BatchRun::progress_changed, this,
                [this](long long done, long long total) { view_.progress(done, total); });
        // Completion is seen inside the last task's end: that end is reported first.
        connect(
            &run_, &BatchRun::completed, this, [this] { end(std::nullopt); }, Qt::QueuedConnection);
        connect(&signals_, &TerminationSignals::received, this, &Session::on_signal);
    }

    int exec(const RenderEngine::Launch& launch_template) {
        QList<int> rows;
        for (int r = 0; r < tasks_.size(); ++r)
            rows.append(r);
        const RunPlan plan = run_.plan(rows);
        run_.begin(plan, RunScope::All);
        for (const RenderJob& j : plan.jobs)
            ranges_[j.row] = QStringLiteral("%1-%2").arg(j.first).arg(j.last);
        started_ = steady_seconds();
        log(QStringLiteral("命令行渲染：共 %1 个任务，%2 帧")
                .arg(plan.jobs.size())
                .arg(plan.total));
        emit_event(QStringLiteral("batch_started"),
                   {{QStringLiteral("tasks"), int(plan.jobs.size())},
                    {QStringLiteral("frames"), plan.total}});
        view_.batch_started(int(plan.jobs.size()), plan.total);
        RenderEngine::Launch launch = launch_template;
        launch.jobs = plan.jobs;
        engine_->launch(launch);
        loop_.exec();
        return exit_code_;
    }

private:
    void log(const QString& message) {
        append_log(log_file_, message_line(message, QDateTime::currentDateTime()) + u'\n',
                   Encoding::Strict);
    }

    void emit_event(const QString& name, const QJsonObject& fields) {
        if (!c_.json)
            return;
        const QByteArray line = event_line(name, fields);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }

    void on_started(int row, const QString& name) {
        if (!tasks_.contains(row))
            return;
        run_.task_started(row);
        log(task_start_message(row, name));
        const RenderJob job = job_of(row);
        emit_event(QStringLiteral("task_started"), {{QStringLiteral("task"), row + 1},
                                                    {QStringLiteral("script"), tasks_.at(row).nk},
                                                    {QStringLiteral("first"), job.first},
                                                    {QStringLiteral("last"), job.last},
                                                    {QStringLiteral("attempt"), 1}});
        view_.task_started(row + 1, name, ranges_.value(row), 1);
    }

    void on_retried(int row, int attempt, const QList<FrameSpan>& spans) {
        if (!tasks_.contains(row) || spans.isEmpty() || stopping_)
            return;
        int first = spans.first().first;
        int last = spans.first().last;
        for (const FrameSpan& s : spans) {
            first = std::min(first, s.first);
            last = std::max(last, s.last);
        }
        emit_event(QStringLiteral("task_started"), {{QStringLiteral("task"), row + 1},
                                                    {QStringLiteral("script"), tasks_.at(row).nk},
                                                    {QStringLiteral("first"), first},
                                                    {QStringLiteral("last"), last},
                                                    {QStringLiteral("attempt"), attempt}});
        view_.task_started(row + 1, QFileInfo(tasks_.at(row).nk).fileName(), spans_text(spans),
                           attempt);
    }

    void on_stage(int row, const QString& stage) {
        if (stopping_ || !tasks_.contains(row))
            return;
        run_.task_stage(row, stage);
        emit_event(QStringLiteral("stage"),
                   {{QStringLiteral("task"), row + 1}, {QStringLiteral("stage"), stage}});
        view_.task_stage(row + 1, stage);
    }

    void on_frames(int row, int count) {
        QList<int> numbers = numbers_.take(row);
        if (!tasks_.contains(row))
            return;
        for (int i = 0; i < count; ++i) {
            run_.frames_rendered(row, 1);
            if (!c_.json)
                continue;
            const Task& t = tasks_.at(row);
            emit_event(QStringLiteral("frame"),
                       {{QStringLiteral("task"), row + 1},
                        {QStringLiteral("frame"),
                         i < numbers.size() ? QJsonValue(numbers[i]) : QJsonValue()},
                        {QStringLiteral("done"), t.frames_counted},
                        {QStringLiteral("total"), t.frames_expected}});
        }
    }

    void on_finished(int row, double seconds) {
        if (!tasks_.contains(row))
            return;
        const JobResult r = engine_->result(row).value_or(JobResult{});
        const TaskStatus status = run_.task_finished(row, seconds, r);
        for (const QString& line : task_end_messages(row, status, r, seconds))
            log(line);
        task_ended(row, status, r, seconds);
    }

    void task_ended(int row, const TaskStatus& status, const JobResult& r, double seconds) {
        ended_.insert(row);
        emit_event(QStringLiteral("task_finished"),
                   {{QStringLiteral("task"), row + 1},
                    {QStringLiteral("status"), status_word(status)},
                    {QStringLiteral("reason"), reason_word(status)},
                    {QStringLiteral("frames"), r.frames},
                    {QStringLiteral("missing"), r.missing},
                    {QStringLiteral("seconds"), rounded(seconds)}});
        view_.task_finished(row + 1, status_text(status), r.frames, seconds);
    }

    void on_signal() {
        if (stopping_) {
            // A second interrupt: no more waiting, but nothing of ours keeps running.
            processes_.kill_all();
            if (auto* farm = qobject_cast<SlurmEngine*>(engine_.get()))
                farm->abandon();
            std::fflush(stdout);
            std::_Exit(cli_exit::INTERRUPTED);
        }
        stopping_ = true;
        log(stop_message());
        view_.line(stop_message());
        engine_->cancel();
        run_.stop();
        if (!engine_->busy())
            end(cli_exit::INTERRUPTED);
    }

    // The end of the batch: cancelled tasks reported, the closing lines, the exit status.
    void end(std::optional<int> code) {
        if (ended_batch_)
            return;
        ended_batch_ = true;
        int done = 0;
        int failed = 0;
        int cancelled = 0;
        for (int row : run_.run_rows()) {
            const TaskStatus& s = tasks_.at(row).status;
            if (!ended_.contains(row) && s.kind == TaskStatus::Kind::Cancelled)
                task_ended(row, s, engine_->result(row).value_or(JobResult{}), 0.0);
            if (s.kind == TaskStatus::Kind::Done)
                ++done;
            else if (s.kind == TaskStatus::Kind::Cancelled)
                ++cancelled;
            else
                ++failed;
        }
        const double seconds = steady_seconds() - started_;
        const QString finish =
            code == cli_exit::INTERRUPTED ? QStringLiteral("渲染被用户取消") : run_.finish_text();
        const QString failures = run_.failure_text();
        log(batch_end_message(finish, failures, QFileInfo(log_file_).fileName()));
        emit_event(QStringLiteral("batch_finished"),
                   {{QStringLiteral("done"), done},
                    {QStringLiteral("failed"), failed},
                    {QStringLiteral("cancelled"), cancelled},
                    {QStringLiteral("seconds"), rounded(seconds)}});
        view_.finish();
        QString summary = QStringLiteral("%1，用时 %2 秒").arg(finish).arg(seconds, 0, 'f', 1);
        if (!failures.isEmpty())
            summary += QStringLiteral("，") + failures;
        put_err(summary + QStringLiteral("\n日志：%1\n").arg(log_file_));
        exit_code_ = code.value_or(failed + cancelled > 0 ? cli_exit::FAILED : cli_exit::DONE);
        loop_.quit();
    }

    RenderJob job_of(int row) const {
        const Task& t = tasks_.at(row);
        return check_row(row, {t.nk, t.first, t.last, t.node_name()}).job;
    }

    const RenderCommand& c_;
    TaskList& tasks_;
    BatchRun run_;
    StopEvent stop_;
    ProcessList processes_;
    std::unique_ptr<RenderEngine> engine_;
    QString log_file_;
    TerminalView view_;
    TerminationSignals signals_;
    QEventLoop loop_;
    QHash<int, QList<int>> numbers_;
    QHash<int, QString> ranges_;
    QSet<int> ended_;
    double started_ = 0.0;
    bool stopping_ = false;
    bool ended_batch_ = false;
    int exit_code_ = cli_exit::DONE;
};

} // namespace

int run_render_command(const RenderCommand& c) {
    const CliTasks gathered = gather_tasks(c);
    if (!gathered.errors.isEmpty() || gathered.tasks.isEmpty()) {
        for (const QString& e : gathered.errors)
            put_err(QStringLiteral("morvane-cli：%1\n").arg(e));
        if (gathered.errors.isEmpty())
            put_err(QStringLiteral("morvane-cli：没有要渲染的任务\n"));
        put_err(QStringLiteral("没有渲染任何任务。\n"));
        return cli_exit::BAD_INPUT;
    }
    const auto settings = open_settings();
    QStringList user_args;
    QString error;
    const QString cmd = resolve_nuke(c, *settings, &user_args, &error);
    if (cmd.isEmpty()) {
        put_err(QStringLiteral("morvane-cli：%1\n").arg(error));
        return cli_exit::NO_NUKE;
    }

    RenderEngine::Launch launch;
    launch.cmd = cmd;
    launch.front_flags = user_args + QStringList{QStringLiteral("--cont")};
    launch.workers = batch_worker_count(c.threads.value_or(read_int(*settings, keys::THREADS, 0)),
                                        physical_cores(), c.sequential);
    launch.rules = read_verdict_rules(*settings);
    if (c.retries)
        launch.rules.retries = *c.retries;
    if (c.stall_timeout)
        launch.rules.stall_timeout = *c.stall_timeout;
    if (c.errors_fail)
        launch.rules.errors_fail = *c.errors_fail;
    launch.chunk_size = c.chunk;

    if (c.dry_run) {
        for (int row = 0; row < gathered.tasks.size(); ++row) {
            const Task& t = gathered.tasks[row];
            const RenderJob job = check_row(row, {t.nk, t.first, t.last, t.node_name()}).job;
            const QList<FrameSpan> calls =
                c.chunk > 0 ? split_into_chunks(job.frame_spans(), c.chunk) : job.frame_spans();
            for (const FrameSpan& s : calls) {
                const QStringList args =
                    build_render_args(cmd, launch.front_flags, job.node, job.nk, s.first, s.last);
                const QByteArray line =
                    (join_command_line(args, current_platform()) + u'\n').toUtf8();
                std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            }
        }
        std::fflush(stdout);
        return cli_exit::DONE;
    }

    const QString log_file =
        c.log_file.isEmpty() ? render_log_path(get_default_data_dir(), QDateTime::currentDateTime())
                             : normalize_path(c.log_file);
    launch.log_file = log_file;
    std::unique_ptr<RenderEngine> farm;
    if (c.farm) {
        SlurmSettings s = read_slurm_settings(*settings);
        if (c.farm_dir)
            s.farm_dir = normalize_path(*c.farm_dir);
        if (c.partition)
            s.partition = *c.partition;
        if (c.slurm_args)
            s.sbatch_args = split_user_args(*c.slurm_args, Platform::Linux);
        if (s.farm_dir.isEmpty()) {
            put_err(
                QStringLiteral("morvane-cli：请用 --farm-dir 或设置 farm_dir 指定农场文件夹\n"));
            return cli_exit::BAD_INPUT;
        }
        if (SlurmEngine::tool_path(QStringLiteral("sbatch"), s.tools_dir).isEmpty()) {
            put_err(QStringLiteral("morvane-cli：未找到 sbatch，无法提交到 Slurm 集群\n"));
            return cli_exit::NO_NUKE;
        }
        auto engine = std::make_unique<SlurmEngine>();
        engine->set_settings(s);
        farm = std::move(engine);
    }
    TaskList tasks;
    tasks.append(gathered.tasks);
    Session session(c, tasks, log_file, std::move(farm));
    return session.exec(launch);
}

} // namespace morvane
