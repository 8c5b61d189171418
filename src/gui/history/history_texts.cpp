#include "gui/history/history_texts.h"

#include "core/tasks/task_status.h"
#include "gui/tasks/status_colour.h"

#include <QCoreApplication>

namespace morvane {

namespace {

QString text(const char* source) {
    return QCoreApplication::translate("morvane::HistoryWindow", source);
}

} // namespace

QString verdict_text(const QString& verdict) {
    if (verdict == QLatin1String("done"))
        return text(QT_TRANSLATE_NOOP("morvane::HistoryWindow", "完成"));
    if (verdict == QLatin1String("failed"))
        return text(QT_TRANSLATE_NOOP("morvane::HistoryWindow", "失败"));
    if (verdict == QLatin1String("cancelled"))
        return text(QT_TRANSLATE_NOOP("morvane::HistoryWindow", "已取消"));
    return text(QT_TRANSLATE_NOOP("morvane::HistoryWindow", "未结束"));
}

QString reason_text(const QString& reason) {
    static const struct {
        const char* key;
        const char* words;
    } reasons[] = {
        {"render", QT_TRANSLATE_NOOP("morvane::HistoryWindow", "渲染失败")},
        {"errors", QT_TRANSLATE_NOOP("morvane::HistoryWindow", "输出中有错误")},
        {"licence", QT_TRANSLATE_NOOP("morvane::HistoryWindow", "没有许可证")},
        {"missing", QT_TRANSLATE_NOOP("morvane::HistoryWindow", "缺帧")},
        {"bad_frames", QT_TRANSLATE_NOOP("morvane::HistoryWindow", "坏帧")},
        {"stalled", QT_TRANSLATE_NOOP("morvane::HistoryWindow", "长时间无输出")},
        {"submit", QT_TRANSLATE_NOOP("morvane::HistoryWindow", "未能提交到集群")},
        {"overlap", QT_TRANSLATE_NOOP("morvane::HistoryWindow", "输出与其他任务重叠")},
        {"refused", QT_TRANSLATE_NOOP("morvane::HistoryWindow", "未能开始")},
    };
    for (const auto& r : reasons) {
        if (reason == QLatin1String(r.key))
            return text(r.words);
    }
    return reason;
}

QColor verdict_colour(const QString& verdict, bool retried) {
    TaskStatus s;
    if (retried)
        s = TaskStatus::running(StageReport::at(Stage::Retry));
    else if (verdict == QLatin1String("done"))
        s = TaskStatus::done();
    else if (verdict == QLatin1String("failed"))
        s = TaskStatus::failed();
    else if (verdict == QLatin1String("cancelled"))
        s = TaskStatus::cancelled();
    return QColor(status_colour(s));
}

QString mode_text(const QString& mode, const QString& engine) {
    QString m = mode;
    if (mode == QLatin1String("parallel"))
        m = text(QT_TRANSLATE_NOOP("morvane::HistoryWindow", "并行"));
    else if (mode == QLatin1String("sequential"))
        m = text(QT_TRANSLATE_NOOP("morvane::HistoryWindow", "顺序"));
    else if (mode == QLatin1String("slurm"))
        m = QStringLiteral("Slurm");
    QString e = engine;
    if (engine == QLatin1String("local"))
        e = text(QT_TRANSLATE_NOOP("morvane::HistoryWindow", "本机"));
    else if (engine == QLatin1String("slurm"))
        e = text(QT_TRANSLATE_NOOP("morvane::HistoryWindow", "集群"));
    if (e.isEmpty() || m.isEmpty())
        return m + e;
    return QStringLiteral("%1 · %2").arg(m, e);
}

QString time_text(const QDateTime& t) {
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                       : QStringLiteral("-");
}

} // namespace morvane
