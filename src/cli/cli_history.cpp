/*
 * Reads the render history named by the settings and prints batches with their tasks, either as
 * tab-separated text for a person or as one JSON event object a line. run_history_command first
 * picks the batches, either one by its number or the newest few after the script and failure
 * filters. It then asks the store for each batch's tasks, filters them with task_shown, and in
 * single-batch mode also reads each task's attempts. Text output shows local times to the minute,
 * while JSON output gives UTC ISO times with milliseconds and null for anything missing. Every
 * write to standard output goes through Output, so the first failed write ends the run and decides
 * the exit status.
 */
#include "cli/cli_history.h"

#include "cli/cli_output.h"
#include "cli/json_events.h"
#include "cli/terminal_view.h"
#include "core/history/history_store.h"
#include "core/settings/settings_store.h"
#include "core/tasks/format_duration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <cerrno>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

QString tr_text(const char* source) {
    return QCoreApplication::translate("morvane::CliHistory", source);
}

// A time as a person reads it: local, to the minute.
QString time_text(const QDateTime& t) {
    // An invalid time, such as the end of a batch still running, prints as "-".
    return t.isValid() ? t.toLocalTime().toString(u"yyyy-MM-dd HH:mm") : QStringLiteral("-");
}

// JSON gets UTC with milliseconds so that readers need not know the local zone; an invalid time
// becomes null.
QJsonValue time_value(const QDateTime& t) {
    return t.isValid() ? QJsonValue(t.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

// Rounds to milliseconds, so 12.34567 becomes 12.346. A value that is missing, NaN or infinite
// becomes null, since JSON has no form for non-finite numbers.
QJsonValue seconds_value(std::optional<double> s) {
    if (!s || !std::isfinite(*s))
        return QJsonValue();
    return std::round(*s * 1000.0) / 1000.0;
}

// The status a task's row showed, or its verdict when none was recorded.
QString task_status(const HistoryTask& t) {
    if (!t.status.isEmpty())
        return t.status;
    if (t.verdict.isEmpty())
        return tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "未结束"));
    return t.verdict;
}

// With --failed, only tasks whose verdict is exactly "failed" pass. The script filter is a
// case-insensitive substring match, so "shot" matches "Shot010.nk", and an empty filter lets every
// task through.
bool task_shown(const HistoryTask& t, const HistoryCommand& c) {
    if (c.failed && t.verdict != QLatin1String("failed"))
        return false;
    return c.script.isEmpty() || t.script.contains(c.script, Qt::CaseInsensitive);
}

// How the batch ran, in words; a mode this version does not know is shown as written.
QString mode_text(const QString& mode) {
    if (mode == QLatin1String("parallel"))
        return tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "并行"));
    if (mode == QLatin1String("sequential"))
        return tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "顺序"));
    if (mode == QLatin1String("slurm"))
        return tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "农场（Slurm）"));
    return printable_text(mode);
}

QString batch_line(const HistoryBatch& b) {
    const QString counts =
        tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "%1 个任务：完成 %2，失败 %3，取消 %4"))
            .arg(b.tasks)
            .arg(b.done)
            .arg(b.failed)
            .arg(b.cancelled);
    // A batch with no valid end time is shown as unfinished rather than with a duration.
    const QString took = b.ended.isValid()
                             ? format_duration(b.seconds)
                             : tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "未结束"));
    return tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "批次 %1 · %2 · %3 · %4 · 用时 %5"))
               .arg(QString::number(b.id), time_text(b.started), mode_text(b.mode), counts, took) +
           u'\n';
}

QString task_line(const HistoryTask& t) {
    // Columns are number, status, script, first-last and node, split by tabs; the elapsed time is
    // appended only when one was recorded.
    QString line = QStringLiteral("  %1\t%2\t%3\t%4-%5\t%6")
                       .arg(QString::number(t.number), printable_text(task_status(t)),
                            printable_text(t.script), QString::number(t.first),
                            QString::number(t.last), printable_text(t.node));
    if (t.elapsed)
        line += u'\t' + format_duration(*t.elapsed);
    return line + u'\n';
}

QString attempt_line(const HistoryAttempt& a) {
    // The frames it tried ("1005", "1-5,8"), else its range.
    const QString frames = a.frames.isEmpty() ? QStringLiteral("%1-%2").arg(a.first).arg(a.last)
                                              : printable_text(a.frames);
    // retry counts from zero, so retry 0 is shown as attempt 1; the JSON "attempt" field uses the
    // same numbering.
    const QString attempt = tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "第 %1 次 %2"))
                                .arg(QString::number(a.retry + 1), frames);
    QString line = QStringLiteral("      %1").arg(attempt);
    if (!a.first_error.isEmpty())
        line += QStringLiteral("\t") + printable_text(a.first_error);
    if (a.log_path.isEmpty()) {
        line += u'\t' + tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "（没有日志文件）"));
    } else {
        // The log path is shown with the platform's separators, and a note is added when no
        // regular file exists there any more.
        line += u'\t' + printable_text(QDir::toNativeSeparators(a.log_path));
        // Only its name is looked at, never what it holds.
        if (!QFileInfo(a.log_path).isFile())
            line += tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "（文件已不存在）"));
    }
    return line + u'\n';
}

// The fields of a JSON "batch" event, where a missing time or duration becomes null instead of a
// number or text.
QJsonObject batch_fields(const HistoryBatch& b) {
    return {{QStringLiteral("batch"), b.id},
            {QStringLiteral("started"), time_value(b.started)},
            {QStringLiteral("ended"), time_value(b.ended)},
            {QStringLiteral("mode"), b.mode},
            {QStringLiteral("engine"), b.engine},
            {QStringLiteral("host"), b.host},
            {QStringLiteral("finish"), b.finish},
            {QStringLiteral("tasks"), b.tasks},
            {QStringLiteral("done"), b.done},
            {QStringLiteral("failed"), b.failed},
            {QStringLiteral("cancelled"), b.cancelled},
            {QStringLiteral("seconds"), seconds_value(b.seconds)}};
}

// Unlike task_line, this gives the raw verdict and status as stored, even when empty, without
// task_status's fallback, so JSON readers see what was recorded.
QJsonObject task_fields(const HistoryTask& t) {
    return {{QStringLiteral("batch"), t.batch_id},
            {QStringLiteral("task"), t.number},
            {QStringLiteral("script"), t.script},
            {QStringLiteral("first"), t.first},
            {QStringLiteral("last"), t.last},
            {QStringLiteral("node"), t.node},
            {QStringLiteral("verdict"), t.verdict},
            {QStringLiteral("reason"), t.reason},
            {QStringLiteral("status"), t.status},
            {QStringLiteral("frames"), t.frames},
            {QStringLiteral("missing"), t.missing},
            {QStringLiteral("seconds"), seconds_value(t.elapsed)},
            {QStringLiteral("started"), time_value(t.started)},
            {QStringLiteral("ended"), time_value(t.ended)}};
}

// exit_code is null when the attempt recorded none, for example one that never exited.
QJsonObject attempt_fields(const HistoryAttempt& a) {
    return {{QStringLiteral("attempt"), a.retry + 1},
            {QStringLiteral("first"), a.first},
            {QStringLiteral("last"), a.last},
            {QStringLiteral("frames"), a.frames},
            {QStringLiteral("exit_code"), a.exit_code ? QJsonValue(*a.exit_code) : QJsonValue()},
            {QStringLiteral("first_error"), a.first_error},
            {QStringLiteral("stalled"), a.stalled},
            {QStringLiteral("slurm_job"), a.slurm_job},
            {QStringLiteral("slurm_node"), a.slurm_node},
            {QStringLiteral("log"), a.log_path},
            {QStringLiteral("started"), time_value(a.started)},
            {QStringLiteral("ended"), time_value(a.ended)}};
}

// Writes to standard output and remembers the first failure.
class Output {
public:
    // After the first failed write, every later put writes nothing and returns false, so callers
    // can stop at once and still get the original error from status().
    bool put(const QByteArray& bytes) {
        if (error_ == 0)
            error_ = write_output(stdout, bytes);
        return error_ == 0;
    }
    // The exit status after a failed write, said on standard error; DONE after none.
    int status() const {
        if (error_ == 0)
            return cli_exit::DONE;
        // EPIPE means the reader closed the pipe, as with `| head`, so no message is written; any
        // other error is explained on standard error.
        if (error_ != EPIPE)
            write_output(stderr, error_line(output_error_text(error_)).toUtf8());
        return output_exit_code(error_);
    }

private:
    int error_ = 0;
};

// Writes the message to standard error and hands back the given exit code, so callers can return
// its result directly.
int failure(const QString& message, int code) {
    write_output(stderr, error_line(printable_text(message)).toUtf8());
    return code;
}

// Tells that nothing matched: a line for a person (standard output), or standard error beside
// the JSON lines.
int nothing(const HistoryCommand& c, const QString& text, Output& out) {
    // In JSON mode the message goes to standard error so that standard output holds only JSON
    // lines, and the run still ends with DONE.
    if (c.json) {
        write_output(stderr, (text + u'\n').toUtf8());
        return cli_exit::DONE;
    }
    out.put((text + u'\n').toUtf8());
    return out.status();
}

} // namespace

int run_history_command(const HistoryCommand& c) {
    const std::unique_ptr<QSettings> settings = open_settings();
    const QString path = history_path(*settings);
    HistoryStore store;
    // A history file that cannot be opened is a failure, not an empty history.
    if (!store.open_for_reading(path))
        return failure(tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "无法读取历史记录：%1"))
                           .arg(store.error()),
                       cli_exit::FAILED);
    // Shared by every later store query that fails, so all read errors give the same message and
    // exit code.
    const auto read_failed = [&store] {
        return failure(tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "无法读取历史记录：%1"))
                           .arg(store.error()),
                       cli_exit::FAILED);
    };
    Output out;
    QList<HistoryBatch> batches;
    if (c.batch) {
        // The newest batches are few; one by its number is looked for among all of them.
        HistoryQuery all;
        // The limit is raised to the int maximum so that a batch of any age can be found by its
        // number; the query's other filters are left at their defaults.
        all.limit = std::numeric_limits<int>::max();
        const auto listed = store.batches(all);
        if (!listed)
            return read_failed();
        for (const HistoryBatch& b : *listed) {
            if (b.id == *c.batch)
                batches.append(b);
        }
        // A batch number absent from the history is reported as bad input, not as an empty result.
        if (batches.isEmpty())
            return failure(
                tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "历史记录中没有批次 %1"))
                    .arg(*c.batch),
                cli_exit::BAD_INPUT);
    } else {
        HistoryQuery q;
        // The newest c.last batches, narrowed by script and failure; the task rows are filtered
        // again below with task_shown.
        q.limit = c.last;
        q.script = c.script;
        q.failed_only = c.failed;
        const auto listed = store.batches(q);
        if (!listed)
            return read_failed();
        batches = *listed;
        if (batches.isEmpty()) {
            // The message depends on whether filters were given: no matching batches versus no
            // renders recorded at all.
            const bool filtered = c.failed || !c.script.isEmpty();
            return nothing(
                c,
                filtered ? tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "没有符合条件的批次。"))
                         : tr_text(QT_TRANSLATE_NOOP("morvane::CliHistory", "还没有渲染记录。")),
                out);
        }
    }
    for (const HistoryBatch& b : std::as_const(batches)) {
        const auto tasks = store.tasks(b.id);
        if (!tasks)
            return read_failed();
        // The batch line is written before its tasks, so a batch whose tasks are all filtered out
        // still appears on its own.
        if (!out.put(c.json ? event_line(QStringLiteral("batch"), batch_fields(b))
                            : batch_line(b).toUtf8()))
            return out.status();
        for (const HistoryTask& t : *tasks) {
            if (!task_shown(t, c))
                continue;
            QByteArray bytes;
            // Attempts are read only when one batch was asked for; listing the newest batches
            // skips that per-task query.
            if (c.batch) {
                const auto attempts = store.attempts(t.id);
                if (!attempts)
                    return read_failed();
                if (c.json) {
                    QJsonArray list;
                    for (const HistoryAttempt& a : *attempts)
                        list.append(attempt_fields(a));
                    QJsonObject fields = task_fields(t);
                    // In JSON the attempts are nested in the task's object under "attempts",
                    // keeping one line per task.
                    fields.insert(QStringLiteral("attempts"), list);
                    bytes = event_line(QStringLiteral("task"), fields);
                } else {
                    QString text = task_line(t);
                    for (const HistoryAttempt& a : *attempts)
                        text += attempt_line(a);
                    bytes = text.toUtf8();
                }
            } else {
                bytes = c.json ? event_line(QStringLiteral("task"), task_fields(t))
                               : task_line(t).toUtf8();
            }
            // Stops at the first failed write; status() then reports it.
            if (!out.put(bytes))
                return out.status();
        }
    }
    // DONE when every write succeeded, otherwise the exit code for the first write error.
    return out.status();
}

} // namespace morvane
