#include "cli/cli_render.h"

#include "cli/cli_inputs.h"
#include "cli/cli_output.h"
#include "cli/dry_run.h"
#include "cli/json_events.h"
#include "cli/render_settings.h"
#include "cli/terminal_view.h"
#include "core/batch/batch_controller.h"
#include "core/batch/batch_estimate.h"
#include "core/batch/batch_messages.h"
#include "core/batch/preview_queue.h"
#include "core/history/history_prior.h"
#include "core/history/history_recorder.h"
#include "core/platform/console.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/platform/termination_signals.h"
#include "core/render/frame_spans.h"
#include "core/render/render_log.h"
#include "core/settings/settings_store.h"
#include "core/tasks/task_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

namespace morvane {

namespace {

// What the person and the program reading the run see of a batch: the log file, the JSON
// events on standard output and the terminal view on standard error; and its exit status.
class RenderSession : public QObject {
public:
    RenderSession(const RenderCommand& c, TaskList& tasks, QString log_file,
                  const QSettings& settings)
        : c_(c), tasks_(tasks), batch_(tasks),
          history_(batch_, tasks, history_path(settings), history_days(settings)),
          estimate_(batch_, tasks), prior_(estimate_, batch_, history_path(settings)),
          log_file_(std::move(log_file)), view_(stderr, is_terminal(stderr)),
          signals_(nullptr, TerminationSignals::Delivery::Every) {
        view_.set_estimate(&estimate_);
        connect(&batch_, &BatchController::log_line, this, &RenderSession::log);
        // The render goes on without its history: said once, in the log and on the terminal.
        connect(&history_, &HistoryRecorder::unavailable, this, [this](const QString& message) {
            log(message);
            put_err(message + u'\n');
        });
        connect(&batch_, &BatchController::batch_started, this, [this](int n, long long frames) {
            log(QCoreApplication::translate("morvane::CliRender", "命令行渲染：共 %n 个任务，%1 帧",
                                            nullptr, n)
                    .arg(frames));
            emit_event(QStringLiteral("batch_started"),
                       {{QStringLiteral("tasks"), n}, {QStringLiteral("frames"), frames}});
            view_.batch_started(n, frames);
        });
        connect(
            &batch_, &BatchController::task_started, this,
            [this](int row, const QString& name, int attempt, const QList<FrameSpan>& spans) {
                const QJsonObject f = task_started_fields(row, tasks_.at(row).nk, spans, attempt);
                emit_event(QStringLiteral("task_started"), f);
                view_.task_started(
                    row + 1, name,
                    attempt == 1
                        ? QStringLiteral("%1-%2").arg(f[u"first"].toInt()).arg(f[u"last"].toInt())
                        : spans_text(spans),
                    attempt);
            });
        connect(&batch_, &BatchController::task_stage, this, [this](int row, const StageReport& s) {
            emit_event(QStringLiteral("stage"), {{QStringLiteral("task"), row + 1},
                                                 {QStringLiteral("stage"), stage_source_text(s)}});
            view_.task_stage(row + 1, s);
        });
        connect(&batch_, &BatchController::frame_rendered, this,
                [this](int row, std::optional<int> number, long long counted) {
                    if (c_.json)
                        emit_event(QStringLiteral("frame"),
                                   frame_fields(row, number, counted, tasks_));
                });
        connect(&batch_, &BatchController::progress, &view_, &TerminalView::progress);
        connect(&batch_, &BatchController::task_finished, this, &RenderSession::task_ended);
        connect(&batch_, &BatchController::task_dropped, this, [this](int row, double seconds) {
            task_ended(row, tasks_.at(row).status,
                       batch_.engine().result(row).value_or(JobResult{}), seconds);
        });
        connect(&batch_, &BatchController::preview_finished, this,
                [this](int row, const PreviewResult& r) {
                    for (const QString& line : preview_messages(row, r))
                        view_.line(line);
                    QJsonObject f{{QStringLiteral("task"), row + 1}};
                    if (r.end == PreviewResult::End::Made)
                        f.insert(QStringLiteral("path"), r.path);
                    else if (r.end == PreviewResult::End::Failed)
                        f.insert(QStringLiteral("error"), r.error);
                    else
                        f.insert(QStringLiteral("stopped"), true);
                    emit_event(QStringLiteral("preview"), f);
                });
        connect(&batch_, &BatchController::batch_finished, this, &RenderSession::end);
        connect(&signals_, &TerminationSignals::received, this, &RenderSession::on_signal);
    }

    // The exit status once the batch has ended; nothing ran when the settings were refused.
    int exec(const LaunchSettings& settings) {
        QList<int> rows;
        for (int r = 0; r < tasks_.size(); ++r)
            rows.append(r);
        std::optional<std::pair<QString, int>> refusal;
        connect(&batch_, &BatchController::refused, this,
                [&refusal](const StartRefusal& r) { refusal = launch_error(r.launch); });
        estimate_.set_workers(estimate_workers(settings));
        if (!batch_.start(rows, RunScope::All, settings)) {
            put_err(error_line(refusal ? refusal->first : QString()));
            return refusal ? refusal->second : cli_exit::BAD_INPUT;
        }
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
        put_err(error_line(
            QCoreApplication::translate("morvane::CliRender", "日志写入失败：%1").arg(log_file_)));
    }

    void emit_event(const QString& name, const QJsonObject& fields) {
        if (!c_.json || out_error_ != 0)
            return;
        out_error_ = write_output(stdout, event_line(name, fields));
        if (out_error_ == 0)
            return;
        // Nobody reads the events any more: the run ends as a stop does, outside this report.
        const QString why = output_error_text(out_error_);
        put_err(
            error_line(QCoreApplication::translate("morvane::CliRender", "%1，停止渲染").arg(why)));
        QMetaObject::invokeMethod(
            this,
            [this, why] {
                stop(output_exit_code(out_error_),
                     QCoreApplication::translate("morvane::CliRender", "%1，渲染已停止").arg(why));
            },
            Qt::QueuedConnection);
    }

    void task_ended(int row, const TaskStatus& status, const JobResult& r, double seconds) {
        emit_event(QStringLiteral("task_finished"), task_finished_fields(row, status, r, seconds));
        view_.task_finished(row + 1, QFileInfo(tasks_.at(row).nk).fileName(), status_text(status),
                            r.frames, seconds, end_message(row, r));
    }

    void on_signal() {
        if (stop_code_) {
            // A second interrupt: no more waiting, but nothing of ours keeps running.
            batch_.abandon();
            std::fflush(stdout);
            std::_Exit(cli_exit::INTERRUPTED);
        }
        stop(cli_exit::INTERRUPTED,
             QCoreApplication::translate("morvane::CliRender", "渲染被用户取消"));
    }

    // Ends the batch early with `finish` as its end's text and `code` as the exit status.
    void stop(int code, const QString& finish) {
        if (stop_code_ || ended_)
            return;
        stop_code_ = code;
        view_.line(stop_message());
        batch_.stop(finish);
    }

    void end(const BatchSummary& s) {
        ended_ = true;
        // Its last writes are in the history, or their failure is said, before the summary.
        history_.flush();
        log(batch_end_message(s.finish, s.failures, QFileInfo(log_file_).fileName()));
        emit_event(QStringLiteral("batch_finished"), batch_finished_fields(s));
        view_.finish();
        const QString seconds = QString::number(s.seconds, 'f', 1);
        const QString summary =
            s.failures.isEmpty()
                ? QCoreApplication::translate("morvane::CliRender", "%1，用时 %2 秒")
                      .arg(s.finish, seconds)
                : QCoreApplication::translate("morvane::CliRender", "%1，用时 %2 秒，%3")
                      .arg(s.finish, seconds, s.failures);
        put_err(summary + u'\n' +
                QCoreApplication::translate("morvane::CliRender", "日志：%1").arg(log_file_) +
                u'\n');
        if (stop_code_)
            exit_code_ = *stop_code_;
        else if (out_error_ != 0) // the last events were lost
            exit_code_ = output_exit_code(out_error_);
        else
            exit_code_ = s.submit_failed || s.failed + s.cancelled > 0 || log_failed_
                             ? cli_exit::FAILED
                             : cli_exit::DONE;
        loop_.quit();
    }

    const RenderCommand& c_;
    TaskList& tasks_;
    BatchController batch_;
    HistoryRecorder history_; // after the controller: it writes what is left before it goes
    BatchEstimate estimate_;  // outlives the view, which asks it
    HistoryPrior prior_;      // the estimate's seconds of each task's last render
    QString log_file_;
    TerminalView view_;
    TerminationSignals signals_;
    QEventLoop loop_;
    std::optional<int> stop_code_;
    bool ended_ = false;
    int out_error_ = 0; // why standard output took no more events
    bool log_failed_ = false;
    int exit_code_ = cli_exit::DONE;
};

} // namespace

int run_render_command(const RenderCommand& c) {
    const CliTasks gathered = gather_tasks(c);
    if (!gathered.errors.isEmpty() || gathered.tasks.isEmpty()) {
        for (const QString& e : gathered.errors)
            put_err(error_line(e));
        if (gathered.errors.isEmpty())
            put_err(
                error_line(QCoreApplication::translate("morvane::CliRender", "没有要渲染的任务")));
        put_err(QCoreApplication::translate("morvane::CliRender", "没有渲染任何任务。") + u'\n');
        return cli_exit::BAD_INPUT;
    }
    const std::unique_ptr<QSettings> stored = open_settings();
    LaunchSettings settings = settings_for(c, *stored);
    // The command and its arguments first; a dry run submits nothing to a farm.
    LaunchSettings local = settings;
    local.mode = RenderMode::Parallel;
    const LaunchCheck check = check_launch(local);
    if (check.problem != LaunchProblem::None) {
        const auto [why, code] = launch_error(check);
        put_err(error_line(why));
        return code;
    }
    if (c.dry_run)
        return print_nuke_calls(gathered.tasks, check.cmd, check.launch.front_flags, c.chunk);

    settings.log_file = c.log_file.isEmpty()
                            ? render_log_path(get_default_data_dir(), QDateTime::currentDateTime())
                            : normalize_path(c.log_file);
    settings.attempt_logs = QDir(get_default_data_dir()).filePath(QStringLiteral("logs"));
    {
        // Every line of the run goes there: a log that cannot take them stops the run before
        // it starts, rather than leaving it untold. Never a wait on a FIFO.
        QFile probe;
        const QString why =
            open_regular_file(probe, settings.log_file, QIODevice::WriteOnly | QIODevice::Append);
        if (!why.isEmpty()) {
            put_err(error_line(
                QCoreApplication::translate("morvane::CliRender", "日志文件无法追加写入：%1（%2）")
                    .arg(settings.log_file, why)));
            return cli_exit::BAD_INPUT;
        }
    }
    TaskList tasks;
    tasks.append(gathered.tasks);
    RenderSession session(c, tasks, settings.log_file, *stored);
    return session.exec(settings);
}

} // namespace morvane
