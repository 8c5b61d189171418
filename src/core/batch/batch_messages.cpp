/*
 * Builds the translated log lines of a batch as plain strings: a task's start, its end by status
 * with the notes of its result, the batch's end with optional failures, the stop notice, and the
 * label for a finished batch.
 */
#include "core/batch/batch_messages.h"

#include <QCoreApplication>

namespace morvane {

QString task_start_message(int row, const QString& script_name) {
    // The 0-based row is shown 1-based, so row 0 prints as task 1.
    return QCoreApplication::translate("morvane::BatchMessages", "开始 任务%1 - %2")
        .arg(row + 1)
        .arg(script_name);
}

QStringList task_end_messages(int row, const TaskStatus& status, const JobResult& r,
                              double seconds) {
    switch (status.kind) {
    // A cancelled task gets a single line with return code and frames, without a duration and
    // without notes.
    case TaskStatus::Kind::Cancelled:
        return {QCoreApplication::translate("morvane::BatchMessages",
                                            "任务%1 已取消 (ret=%2, frames=%3)")
                    .arg(row + 1)
                    .arg(r.code)
                    .arg(r.frames)};
    case TaskStatus::Kind::Failed:
        // The duration is printed with one decimal, 12.34 seconds as "12.3", and the result's
        // notes follow as extra lines.
        return QStringList{
                   QCoreApplication::translate("morvane::BatchMessages",
                                               "任务%1 渲染失败 (ret=%2, frames=%3) 用时 %4s")
                       .arg(row + 1)
                       .arg(r.code)
                       .arg(r.frames)
                       .arg(seconds, 0, 'f', 1)} +
               r.notes;
    // Every other kind gets the completion line, with the notes appended.
    default:
        return QStringList{QCoreApplication::translate("morvane::BatchMessages",
                                                       "完成 任务%1 用时 %2s (帧数 %3)")
                               .arg(row + 1)
                               .arg(seconds, 0, 'f', 1)
                               .arg(r.frames)} +
               r.notes;
    }
}

QString batch_end_message(const QString& finish, const QString& failures,
                          const QString& log_file_name) {
    // An empty failures text selects the two-part form so no empty segment is printed.
    if (failures.isEmpty())
        return QCoreApplication::translate("morvane::BatchMessages", "%1，详细日志已写入 %2")
            .arg(finish, log_file_name);
    return QCoreApplication::translate("morvane::BatchMessages", "%1，%2，详细日志已写入 %3")
        .arg(finish, failures, log_file_name);
}

QString stop_message() {
    return QCoreApplication::translate("morvane::BatchMessages", "收到停止渲染指令，正在终止任务…");
}

QString finish_text(int run_rows, const QString& scope) {
    // A run of one row takes the single-task text whatever the scope; otherwise only the exact
    // scope "selected" picks the selected text, and anything else the whole-batch text.
    if (run_rows == 1)
        return QCoreApplication::translate("morvane::BatchMessages", "任务渲染完成");
    if (scope == QLatin1String("selected"))
        return QCoreApplication::translate("morvane::BatchMessages", "选中任务渲染完成");
    return QCoreApplication::translate("morvane::BatchMessages", "全部渲染完成");
}

} // namespace morvane
