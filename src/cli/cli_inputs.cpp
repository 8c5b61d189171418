/*
 * Turns a render command's list file and paths into tasks, together with one error message for
 * each problem found. gather_scripts expands each given path into .nk scripts and drops any script
 * already found for an earlier path. gather_tasks puts the list file's tasks first and the
 * gathered scripts after them. It then checks each task in turn: the range, the script's
 * existence, the Write node, the row checks, and finally output overlaps across tasks. A task with
 * a problem stays in out.tasks; only out.errors records it, so callers must look at the errors
 * before running anything.
 */
#include "cli/cli_inputs.h"

#include "core/batch/row_checks.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/tasks/task_autosave.h"
#include "core/tasks/task_list.h"
#include "core/tasks/task_paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

namespace morvane {

namespace {

// What is wrong with a row, or nothing.
QString row_problem(const Task& t, int row) {
    // Only the frame, range and node problems get their own wording here; any other problem is
    // reported as a missing script.
    switch (check_row(row, {t.nk, t.first, t.last, t.node_name()}).problem) {
    case RowCheck::Problem::None:
        return QString();
    case RowCheck::Problem::First:
        return QCoreApplication::translate("morvane::CliInputs", "起始帧不是合法整数");
    case RowCheck::Problem::Last:
        return QCoreApplication::translate("morvane::CliInputs", "结束帧不是合法整数");
    case RowCheck::Problem::Range:
        return QCoreApplication::translate("morvane::CliInputs", "帧范围超过 %1 帧")
            .arg(MAX_TASK_FRAMES);
    default:
        return QCoreApplication::translate("morvane::CliInputs", "脚本不存在");
    }
}

// Both frames are numbers and the first is after the last.
bool reversed(const Task& t) {
    // Both sides are trimmed before parsing, so " 100" and "10 " count as reversed. If either side
    // does not parse this returns false, and row_problem reports that case instead.
    const auto first = parse_frame_text(t.first.trimmed());
    const auto last = parse_frame_text(t.last.trimmed());
    return first && last && *first > *last;
}

} // namespace

QStringList gather_scripts(const QStringList& paths, QStringList* errors) {
    QStringList scripts;
    QSet<QString> seen;
    for (const QString& given : paths) {
        const QString path = normalize_path(given);
        const QFileInfo fi(path);
        // A name that is not valid UTF-8 is reported and skipped before any other check.
        if (undecodable_path(path)) {
            errors->append(
                QCoreApplication::translate(
                    "morvane::CliInputs", "名称不是有效的 UTF-8 编码，无法安全打开（请先改名）：%1")
                    .arg(given));
            continue;
        }
        // A FIFO or a device would block the scanner's read.
        if (!fi.exists() || !fi.isReadable() || (!fi.isDir() && !fi.isFile())) {
            errors->append(
                QCoreApplication::translate("morvane::CliInputs", "不是可读的脚本或文件夹：%1")
                    .arg(given));
            continue;
        }
        const ScriptSearch search = collect_dropped_scripts({path}, current_platform());
        const QStringList& found = search.scripts;
        // Scripts with undecodable paths are counted and reported once per given path. When
        // nothing else was found, that message stands alone, without a "no .nk script" message as
        // well.
        if (search.undecodable > 0)
            errors->append(QCoreApplication::translate("morvane::CliInputs",
                                                       "文件夹中有 %n 个脚本的路径不是有效的 UTF-8 "
                                                       "编码，无法安全打开（请先改名）：%1",
                                                       nullptr, search.undecodable)
                               .arg(given));
        if (found.isEmpty()) {
            if (search.undecodable > 0)
                continue;
            errors->append(
                fi.isDir()
                    ? QCoreApplication::translate("morvane::CliInputs", "文件夹中没有 .nk 脚本：%1")
                          .arg(given)
                    : QCoreApplication::translate("morvane::CliInputs", "不是 .nk 脚本：%1")
                          .arg(given));
            continue;
        }
        // A script reached both through a folder and by name, or through two folders, is kept
        // once, at its first position.
        for (const QString& s : found) {
            if (!seen.contains(s)) {
                seen.insert(s);
                scripts.append(s);
            }
        }
    }
    return scripts;
}

CliTasks gather_tasks(const RenderCommand& c) {
    CliTasks out;
    // Tasks at indices below `listed` came from the list file; only those get the reversed-range
    // check below.
    qsizetype listed = 0; // the first tasks come from the list file
    if (!c.tasks_file.isEmpty()) {
        const RegularRead read = read_regular_file(c.tasks_file, MAX_TASK_FILE_BYTES);
        const QByteArray& text = read.bytes;
        if (!read) {
            out.errors.append(
                QCoreApplication::translate("morvane::CliInputs", "任务列表无法读取：%1（%2）")
                    .arg(c.tasks_file, read.error));
        } else if (!QJsonDocument::fromJson(text).isArray()) {
            out.errors.append(
                QCoreApplication::translate("morvane::CliInputs", "任务列表格式不对：%1")
                    .arg(c.tasks_file));
        } else {
            const QList<TaskRecord> records = parse_tasks(text);
            if (records.isEmpty())
                out.errors.append(
                    QCoreApplication::translate("morvane::CliInputs", "任务列表中没有任务：%1")
                        .arg(c.tasks_file));
            for (const TaskRecord& r : records)
                out.tasks.append(task_for_record(r));
            listed = out.tasks.size();
        }
    }
    for (const QString& script : gather_scripts(c.paths, &out.errors))
        out.tasks.append(task_for_script(script));

    QList<RowOutputs> outputs;
    for (int i = 0; i < out.tasks.size(); ++i) {
        Task& t = out.tasks[i];
        if (t.nk.trimmed().isEmpty()) {
            out.errors.append(QCoreApplication::translate("morvane::CliInputs",
                                                          "任务列表第 %1 项没有脚本路径：%2")
                                  .arg(i + 1)
                                  .arg(c.tasks_file));
            continue;
        }
        // --frames replaces the range of every task, including those from the list file, which is
        // why the reversed check is applied only when --frames is absent.
        if (c.frames) {
            t.first = QString::number(c.frames->first);
            t.last = QString::number(c.frames->second);
        } else if (i < listed && reversed(t)) {
            // As --frames: a range given backwards is a mistake to name, not to guess at.
            out.errors.append(
                QCoreApplication::translate("morvane::CliInputs", "起始帧 %1 大于结束帧 %2：%3")
                    .arg(t.first.trimmed(), t.last.trimmed(), t.nk));
            continue;
        }
        // The script is checked with no node name, so a missing script is reported before any node
        // lookup is tried.
        if (check_row(i, {t.nk, t.first, t.last, QString()}).problem == RowCheck::Problem::Script) {
            out.errors.append(
                QCoreApplication::translate("morvane::CliInputs", "脚本不存在：%1").arg(t.nk));
            continue;
        }
        if (!c.node.isEmpty()) {
            // The name must match a Write node exactly; indexOf gives -1 when none matches, and
            // that is reported.
            t.node = int(t.nodes.indexOf(c.node));
            if (t.node < 0) {
                out.errors.append(QCoreApplication::translate("morvane::CliInputs",
                                                              "脚本中没有 Write 节点 %1：%2")
                                      .arg(c.node, t.nk));
                continue;
            }
        } else if (t.node_name().isEmpty()) {
            out.errors.append(
                QCoreApplication::translate("morvane::CliInputs", "脚本中没有 Write 节点：%1")
                    .arg(t.nk));
            continue;
        }
        // Only rows with no problem contribute their outputs, so a failing task is never checked
        // for overlaps.
        const QString problem = row_problem(t, i);
        if (!problem.isEmpty())
            out.errors.append(
                QCoreApplication::translate("morvane::CliInputs", "%1：%2").arg(problem, t.nk));
        else
            outputs.append(job_outputs(check_row(i, {t.nk, t.first, t.last, t.node_name()}).job));
    }
    // Two tasks writing the same files would hide each other's missing frames.
    for (const OutputOverlap& o : output_overlaps(outputs, current_platform())) {
        // o.row and o.other are used as indices into out.tasks and shown counted from 1.
        out.errors.append(QCoreApplication::translate("morvane::CliInputs",
                                                      "任务%1 与任务%2 输出重叠：%3，%4（%5）")
                              .arg(QString::number(o.row + 1), QString::number(o.other + 1),
                                   out.tasks[o.row].nk, out.tasks[o.other].nk, o.path));
    }
    return out;
}

} // namespace morvane
