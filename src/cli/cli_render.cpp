#include "cli/cli_render.h"

#include "cli/cli_inputs.h"
#include "cli/cli_output.h"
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
#include "core/platform/regular_file.h"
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
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace morvane {

namespace {

// Lines for standard error; a path's control characters are shown as the view shows them.
void put_err(const QString& text) {
    QStringList lines = text.split(u'\n');
    for (QString& l : lines)
        l = printable_text(l);
    // Best effort: nowhere is left to tell of a failed standard error.
    write_output(stderr, lines.join(u'\n').toUtf8());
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

// The first note a task ended with (its first error line, why it could not run), without the
// "任务N " head: the end line and the event name the task already.
QString end_message(int row, const JobResult& r) {
    if (r.notes.isEmpty())
        return QString();
    QString text = r.notes.first().section(u'\n', 0, 0); // a note is one line of the log
    const QString head = QStringLiteral("任务%1 ").arg(row + 1);
    if (text.startsWith(head))
        text.remove(0, head.size());
    return text;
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

// The Nuke command, as the window finds it: --nuke, else the
// setting, else NUKE_CMD, else `nuke` on PATH. Empty with `*error` set when it cannot be found
// or run.
QString resolve_nuke(const RenderCommand& c, const QSettings& s, QString* error) {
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
    return cmd;
}

// The user's arguments for Nuke: --nuke-args, else the stored ones unless --nuke names another
// executable (they belong to the stored one). Nothing, with `*error` set, when the stored text
// cannot be split: rendering without them would go unnoticed.
std::optional<QStringList> nuke_user_args(const RenderCommand& c, const QSettings& s,
                                          QString* error) {
    if (c.nuke_args) // checked with the options
        return split_user_args(*c.nuke_args, current_platform()).value_or(QStringList());
    if (c.nuke)
        return QStringList();
    const auto stored = split_user_args(read_text(s, keys::NUKE_EXEC_ARGS), current_platform());
    if (!stored)
        *error = unsplittable_args_text(QStringLiteral("设置 nuke_exec_args（Nuke 附加参数）"));
    return stored;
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
                end(stop_code_);
        });
        connect(&run_, &BatchRun::progress_changed, this, [this](long long done, long long total) {
            view_.progress(done, total, run_.rendered());
        });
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
        if (append_log(log_file_, message_line(message, QDateTime::currentDateTime()) + u'\n',
                       Encoding::Strict) ||
            log_failed_)
            return;
        // Said once; the run goes on, but it does not end as a success.
        log_failed_ = true;
        put_err(QStringLiteral("morvane-cli：日志写入失败：%1\n").arg(log_file_));
    }

    void emit_event(const QString& name, const QJsonObject& fields) {
        if (!c_.json || out_failed_)
            return;
        const int error = write_output(stdout, event_line(name, fields));
        if (error == 0)
            return;
        // Nobody reads the events any more: the run ends as a stop does, outside this report.
        out_failed_ = true;
        out_error_ = error;
        const QString why = output_error_text(error);
        put_err(QStringLiteral("morvane-cli：%1，停止渲染\n").arg(why));
        QMetaObject::invokeMethod(
            this,
            [this, error, why] {
                stop(output_exit_code(error), why + QStringLiteral("，渲染已停止"));
            },
            Qt::QueuedConnection);
    }

    void on_started(int row, const QString& name) {
        if (!tasks_.contains(row))
            return;
        run_.task_started(row);
        started_at_.insert(row, steady_seconds());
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

    void on_stage(int row, const StageReport& stage) {
        if (stopping_ || !tasks_.contains(row))
            return;
        run_.task_stage(row, stage);
        emit_event(QStringLiteral("stage"), {{QStringLiteral("task"), row + 1},
                                             {QStringLiteral("stage"), stage_text(stage)}});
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
        const QString message = end_message(row, r);
        emit_event(QStringLiteral("task_finished"),
                   {{QStringLiteral("task"), row + 1},
                    {QStringLiteral("status"), status_word(status)},
                    {QStringLiteral("reason"), reason_word(status)},
                    {QStringLiteral("frames"), r.frames},
                    {QStringLiteral("missing"), r.missing},
                    {QStringLiteral("checked"), r.checked},
                    {QStringLiteral("seconds"), rounded(seconds)},
                    {QStringLiteral("message"), message}});
        view_.task_finished(row + 1, QFileInfo(tasks_.at(row).nk).fileName(), status_text(status),
                            r.frames, seconds, message);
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
        stop(cli_exit::INTERRUPTED, QStringLiteral("渲染被用户取消"));
    }

    // Ends the batch early: every group ended, then the closing lines with `finish`.
    void stop(int code, const QString& finish) {
        if (stopping_ || ended_batch_)
            return;
        stopping_ = true;
        stop_code_ = code;
        stop_finish_ = finish;
        log(stop_message());
        view_.line(stop_message());
        engine_->cancel();
        run_.stop();
        if (!engine_->busy())
            end(code);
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
                task_ended(row, s, engine_->result(row).value_or(JobResult{}),
                           started_at_.contains(row) ? steady_seconds() - started_at_.value(row)
                                                     : 0.0);
            if (s.kind == TaskStatus::Kind::Done)
                ++done;
            else if (s.kind == TaskStatus::Kind::Cancelled)
                ++cancelled;
            else
                ++failed;
        }
        const double seconds = steady_seconds() - started_;
        const QString finish = stopping_ ? stop_finish_ : run_.finish_text();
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
        exit_code_ =
            stopping_ ? stop_code_
                      : code.value_or(failed + cancelled > 0 ? cli_exit::FAILED : cli_exit::DONE);
        if (out_failed_ && !stopping_) // the last events were lost
            exit_code_ = output_exit_code(out_error_);
        if (exit_code_ == cli_exit::DONE && log_failed_)
            exit_code_ = cli_exit::FAILED;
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
    QHash<int, double> started_at_; // rows started, on the steady clock
    double started_ = 0.0;
    bool stopping_ = false;
    int stop_code_ = cli_exit::INTERRUPTED;
    QString stop_finish_;
    bool out_failed_ = false; // standard output took no more events
    int out_error_ = 0;
    bool log_failed_ = false;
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
    QString error;
    const QString cmd = resolve_nuke(c, *settings, &error);
    if (cmd.isEmpty()) {
        put_err(QStringLiteral("morvane-cli：%1\n").arg(error));
        return cli_exit::NO_NUKE;
    }
    const std::optional<QStringList> user_args = nuke_user_args(c, *settings, &error);
    if (!user_args) {
        put_err(QStringLiteral("morvane-cli：%1\n").arg(error));
        return cli_exit::BAD_INPUT;
    }

    RenderEngine::Launch launch;
    launch.cmd = cmd;
    launch.front_flags = *user_args + QStringList{QStringLiteral("--cont")};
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
        int out_error = 0;
        for (int row = 0; row < gathered.tasks.size() && out_error == 0; ++row) {
            const Task& t = gathered.tasks[row];
            const RenderJob job = check_row(row, {t.nk, t.first, t.last, t.node_name()}).job;
            const QList<FrameSpan> calls =
                c.chunk > 0 ? split_into_chunks(job.frame_spans(), c.chunk) : job.frame_spans();
            for (const FrameSpan& s : calls) {
                const QStringList args =
                    build_render_args(cmd, launch.front_flags, job.node, job.nk, s.first, s.last);
                const QByteArray line =
                    (join_command_line(args, current_platform()) + u'\n').toUtf8();
                errno = 0;
                if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) !=
                    size_t(line.size())) {
                    out_error = errno != 0 ? errno : EIO;
                    break;
                }
            }
        }
        if (out_error == 0)
            out_error = write_output(stdout, QByteArray()); // what is still buffered
        if (out_error != 0 && out_error != EPIPE)
            put_err(QStringLiteral("morvane-cli：%1\n").arg(output_error_text(out_error)));
        return out_error != 0 ? output_exit_code(out_error) : cli_exit::DONE;
    }

    const QString log_file =
        c.log_file.isEmpty() ? render_log_path(get_default_data_dir(), QDateTime::currentDateTime())
                             : normalize_path(c.log_file);
    {
        // Every line of the run goes there: a log that cannot take them stops the run before
        // it starts, rather than leaving it untold. Never a wait on a FIFO.
        QFile probe;
        const QString why =
            open_regular_file(probe, log_file, QIODevice::WriteOnly | QIODevice::Append);
        if (!why.isEmpty()) {
            put_err(
                QStringLiteral("morvane-cli：日志文件无法追加写入：%1（%2）\n").arg(log_file, why));
            return cli_exit::BAD_INPUT;
        }
    }
    launch.log_file = log_file;
    std::unique_ptr<RenderEngine> farm;
    if (c.farm) {
        SlurmSettings s = read_slurm_settings(*settings);
        if (c.farm_dir)
            s.farm_dir = normalize_path(*c.farm_dir);
        if (c.partition)
            s.partition = *c.partition;
        if (c.slurm_args) {
            s.sbatch_args = split_user_args(*c.slurm_args, Platform::Linux).value_or(QStringList());
        } else if (!split_user_args(read_text(*settings, keys::SLURM_ARGS), Platform::Linux)) {
            put_err(
                QStringLiteral("morvane-cli：%1\n")
                    .arg(unsplittable_args_text(QStringLiteral("设置 slurm_args（sbatch 参数）"))));
            return cli_exit::BAD_INPUT;
        }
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
