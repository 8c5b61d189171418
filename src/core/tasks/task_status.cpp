#include "core/tasks/task_status.h"

namespace morvane {

bool TaskStatus::failed_in_render() const {
    if (kind != Kind::Failed)
        return false;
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
        return QStringLiteral("等待");
    case TaskStatus::Kind::Running:
        return stage_text(s.stage);
    case TaskStatus::Kind::Done:
        return s.unchecked ? QStringLiteral("完成 · 未核对") : QStringLiteral("完成");
    case TaskStatus::Kind::Cancelled:
        return QStringLiteral("已取消");
    case TaskStatus::Kind::Failed:
        switch (s.reason) {
        case TaskStatus::Reason::Render:
            return QStringLiteral("失败");
        case TaskStatus::Reason::ScriptMissing:
            return QStringLiteral("脚本不存在");
        case TaskStatus::Reason::BadFirst:
            return QStringLiteral("起始帧错误");
        case TaskStatus::Reason::BadLast:
            return QStringLiteral("结束帧错误");
        case TaskStatus::Reason::BadRange:
            return QStringLiteral("帧范围错误");
        case TaskStatus::Reason::Errors:
            return QStringLiteral("失败 · 报错");
        case TaskStatus::Reason::Licence:
            return QStringLiteral("失败 · 无许可");
        case TaskStatus::Reason::Missing:
            return QStringLiteral("失败 · 缺帧 ") + QString::number(s.missing);
        case TaskStatus::Reason::Stalled:
            return QStringLiteral("失败 · 卡住");
        case TaskStatus::Reason::Overlap:
            return QStringLiteral("与任务%1 输出重叠").arg(s.other);
        case TaskStatus::Reason::Submit:
            return QStringLiteral("失败 · 提交失败");
        }
    }
    return QString();
}

} // namespace morvane
