#include "core/tasks/task_status.h"

#include "core/render/stage.h"

#include <QHash>

namespace morvane {

TaskStatus TaskStatus::running(const QString& stage_text) {
    TaskStatus s;
    s.kind = Kind::Running;
    s.stage = stage_base(stage_text);
    const qsizetype dot = stage_text.indexOf(u'\u00b7');
    if (dot >= 0)
        s.detail = stage_text.mid(dot + 1).trimmed();
    return s;
}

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
        return stage == stage::FAILED;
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
        return stage_text(s.stage, s.detail);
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
            return QStringLiteral("失败 · 缺帧 ") + s.detail;
        case TaskStatus::Reason::Stalled:
            return QStringLiteral("失败 · 卡住");
        case TaskStatus::Reason::Overlap:
            return QStringLiteral("与任务%1 输出重叠").arg(s.detail);
        case TaskStatus::Reason::Submit:
            return QStringLiteral("失败 · 提交失败");
        }
    }
    return QString();
}

QString status_colour(const TaskStatus& s) {
    switch (s.kind) {
    case TaskStatus::Kind::Running:
        if (s.stage.startsWith(stage::RETRY))
            return QStringLiteral("#FFCC80");
        return stage_colour(s.stage);
    case TaskStatus::Kind::Failed:
        // A row refused at the start shows the light red of a cancelled one.
        return s.failed_in_render() ? stage_colour(QStringLiteral("失败"))
                                    : stage_colour(QStringLiteral("已取消"));
    case TaskStatus::Kind::Done:
        return stage_colour(QStringLiteral("完成"));
    default:
        return stage_colour(status_text(s));
    }
}

QString stage_colour(const QString& base) {
    static const QHash<QString, QString> colours{
        {QStringLiteral("等待"), QStringLiteral("#C0C0C0")},
        {QStringLiteral("排队中"), QStringLiteral("#E0E7FF")},
        {QStringLiteral("准备启动"), QStringLiteral("#E5E7EB")},
        {QStringLiteral("启动Nuke中"), QStringLiteral("#CBD5E1")},
        {QStringLiteral("加载脚本"), QStringLiteral("#BFDBFE")},
        {QStringLiteral("初始化插件"), QStringLiteral("#DDD6FE")},
        {QStringLiteral("准备渲染"), QStringLiteral("#FDE68A")},
        {QStringLiteral("渲染中"), QStringLiteral("#FFF176")},
        {QStringLiteral("完成"), QStringLiteral("#AED581")},
        {QStringLiteral("失败"), QStringLiteral("#EF9A9A")},
        {QStringLiteral("已取消"), QStringLiteral("#FFCDD2")},
    };
    return colours.value(base);
}

} // namespace morvane
