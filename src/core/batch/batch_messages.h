#pragma once

#include "core/engine/render_engine.h"
#include "core/tasks/task_status.h"

#include <QString>
#include <QStringList>

namespace morvane {

// The log lines of a batch, the same from the window and the command line; `row` is 0-based
// and shown 1-based.

// "开始 任务{n} - {script}".
QString task_start_message(int row, const QString& script_name);

// The line that ends a task as `status` says, then the notes of its last attempt (none for a
// cancelled task).
QStringList task_end_messages(int row, const TaskStatus& status, const JobResult& result,
                              double seconds);

// "{finish}，{failures}，详细日志已写入 {log}"; without the failures when there are none.
QString batch_end_message(const QString& finish, const QString& failures,
                          const QString& log_file_name);

// "收到停止渲染指令，正在终止任务…".
QString stop_message();

// The label text of a finished batch, by how it was started.
QString finish_text(int run_rows, const QString& scope);

} // namespace morvane
