#include "core/render/stage.h"

#include <QCoreApplication>

namespace morvane {

namespace {

QString stage_name(Stage s) {
    switch (s) {
    case Stage::Preparing:
        return QCoreApplication::translate("morvane::Stage", "准备启动");
    case Stage::Launching:
        return QCoreApplication::translate("morvane::Stage", "启动Nuke中");
    case Stage::Loading:
        return QCoreApplication::translate("morvane::Stage", "加载脚本");
    case Stage::Plugins:
        return QCoreApplication::translate("morvane::Stage", "初始化插件");
    case Stage::PreparingRender:
        return QCoreApplication::translate("morvane::Stage", "准备渲染");
    case Stage::Rendering:
        return QCoreApplication::translate("morvane::Stage", "渲染中");
    case Stage::Queued:
        return QCoreApplication::translate("morvane::Stage", "排队中");
    case Stage::Retry:
        return QCoreApplication::translate("morvane::Stage", "重试");
    case Stage::Failed:
        return QCoreApplication::translate("morvane::Stage", "失败");
    }
    return QString();
}

QString failure_detail(StageFailure f) {
    switch (f) {
    case StageFailure::None:
        break;
    case StageFailure::Launch:
        return QCoreApplication::translate("morvane::Stage", "启动 Nuke 失败");
    case StageFailure::Worker:
        return QCoreApplication::translate("morvane::Stage", "发生异常");
    case StageFailure::Submit:
        return QCoreApplication::translate("morvane::Stage", "提交失败");
    }
    return QString();
}

} // namespace

QString stage_text(const StageReport& r) {
    const QString name = stage_name(r.stage);
    if (r.stage == Stage::Retry)
        return QStringLiteral("%1 %2/%3").arg(name).arg(r.attempt).arg(r.of);
    QString detail;
    if (r.stage == Stage::Failed)
        detail = failure_detail(r.failure);
    else if (r.stage == Stage::Queued && r.paused)
        detail = QCoreApplication::translate("morvane::Stage", "已暂停");
    else if (r.seconds >= 0)
        detail = QStringLiteral("%1s").arg(r.seconds);
    else if (r.done >= 0)
        detail = QStringLiteral("%1/%2").arg(r.done).arg(r.total);
    if (detail.isEmpty())
        return name;
    return name + QStringLiteral(" \u00b7 ") + detail;
}

} // namespace morvane
