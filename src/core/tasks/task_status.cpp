/*
 * Works out what a task status means and how it reads in the table. failed_in_render separates
 * failures of a run from rows refused before they start. has_ended builds on it to decide whether
 * a row counts as ended. status_text maps each kind and reason to a translated label, filling in
 * the count or task number that some reasons carry.
 */
#include "core/tasks/task_status.h"

#include <QCoreApplication>

namespace morvane {

bool TaskStatus::failed_in_render() const {
    if (kind != Kind::Failed)
        return false;
    // The five reasons listed are refusals found before a job runs; every other reason, including
    // Render, Errors and Stalled, counts as a render failure.
    switch (reason) {
    case Reason::ScriptMissing:
    case Reason::BadFirst:
    case Reason::BadLast:
    case Reason::BadRange:
    case Reason::Overlap:
        return false;
    default:
        return true;
    }
}

bool TaskStatus::has_ended() const {
    switch (kind) {
    case Kind::Done:
    case Kind::Cancelled:
        return true;
    case Kind::Failed:
        return failed_in_render();
    // A running task whose stage report is Failed already counts as ended while its kind is still
    // Running.
    case Kind::Running:
        return stage.stage == Stage::Failed;
    case Kind::Waiting:
        return false;
    }
    return false;
}

QString status_text(const TaskStatus& s) {
    switch (s.kind) {
    case TaskStatus::Kind::Waiting:
        return QCoreApplication::translate("morvane::TaskStatus", "等待");
    case TaskStatus::Kind::Running:
        // A running task shows the text stage_text builds from its StageReport.
        return stage_text(s.stage);
    case TaskStatus::Kind::Done:
        // The unchecked mark only changes the label of a Done status.
        return s.unchecked ? QCoreApplication::translate("morvane::TaskStatus", "完成 · 未核对")
                           : QCoreApplication::translate("morvane::TaskStatus", "完成");
    case TaskStatus::Kind::Cancelled:
        return QCoreApplication::translate("morvane::TaskStatus", "已取消");
    case TaskStatus::Kind::Failed:
        switch (s.reason) {
        case TaskStatus::Reason::Render:
            return QCoreApplication::translate("morvane::TaskStatus", "失败");
        case TaskStatus::Reason::ScriptMissing:
            return QCoreApplication::translate("morvane::TaskStatus", "脚本不存在");
        case TaskStatus::Reason::BadFirst:
            return QCoreApplication::translate("morvane::TaskStatus", "起始帧错误");
        case TaskStatus::Reason::BadLast:
            return QCoreApplication::translate("morvane::TaskStatus", "结束帧错误");
        case TaskStatus::Reason::BadRange:
            return QCoreApplication::translate("morvane::TaskStatus", "帧范围错误");
        case TaskStatus::Reason::Errors:
            return QCoreApplication::translate("morvane::TaskStatus", "失败 · 报错");
        case TaskStatus::Reason::Licence:
            return QCoreApplication::translate("morvane::TaskStatus", "失败 · 无许可");
        case TaskStatus::Reason::Missing:
            // The count fills %1 in the translated label, so a missing count of 2 puts 2 at its
            // end.
            return QCoreApplication::translate("morvane::TaskStatus", "失败 · 缺帧 %1")
                .arg(s.missing);
        case TaskStatus::Reason::BadFrames:
            return QCoreApplication::translate("morvane::TaskStatus", "失败 · 坏帧 %1").arg(s.bad);
        case TaskStatus::Reason::Stalled:
            return QCoreApplication::translate("morvane::TaskStatus", "失败 · 卡住");
        case TaskStatus::Reason::Overlap:
            // other is a 1-based task number, so overlapping the table's first row reads as task
            // 1.
            return QCoreApplication::translate("morvane::TaskStatus", "与任务%1 输出重叠")
                .arg(s.other);
        case TaskStatus::Reason::Submit:
            return QCoreApplication::translate("morvane::TaskStatus", "失败 · 提交失败");
        }
    }
    // Reached only for a kind or reason value outside the enumerators, which gives empty text.
    return QString();
}

} // namespace morvane
