/*
 * Turns a StageReport into one line of text: a stage name, then, for some stages, a detail after "
 * · ". Every piece of text goes through `word`, which either looks the source string up in the
 * "morvane::Stage" translation context or returns it as written. `stage_text` and
 * `stage_source_text` differ only in that choice and share `text_of`, so the two forms are always
 * built the same way.
 */
#include "core/render/stage.h"

#include <QCoreApplication>
#include <algorithm>

namespace morvane {

namespace {

// `source`, shown in the chosen language or, for readers that match it, as written.
QString word(const char* source, bool translated) {
    // QT_TRANSLATE_NOOP only marks the string and yields it unchanged; the lookup happens here,
    // under the same context as the marks, which must match for a translation to be found.
    return translated ? QCoreApplication::translate("morvane::Stage", source)
                      : QString::fromUtf8(source);
}

QString stage_name(Stage s, bool translated) {
    switch (s) {
    case Stage::Preparing:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "准备启动"), translated);
    case Stage::Launching:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "启动Nuke中"), translated);
    case Stage::Loading:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "加载脚本"), translated);
    case Stage::Plugins:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "初始化插件"), translated);
    case Stage::PreparingRender:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "准备渲染"), translated);
    case Stage::Rendering:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "渲染中"), translated);
    case Stage::Queued:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "排队中"), translated);
    case Stage::Retry:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "重试"), translated);
    case Stage::Failed:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "失败"), translated);
    case Stage::Preview:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "生成预览"), translated);
    }
    // Reached only for a value outside the enumerators, giving an empty name.
    return QString();
}

QString failure_detail(StageFailure f, bool translated) {
    switch (f) {
    case StageFailure::None:
        // No failure gives no detail, so a Failed report then shows just its name.
        break;
    case StageFailure::Launch:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "启动 Nuke 失败"), translated);
    case StageFailure::Worker:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "发生异常"), translated);
    case StageFailure::Submit:
        return word(QT_TRANSLATE_NOOP("morvane::Stage", "提交失败"), translated);
    }
    return QString();
}

QString text_of(const StageReport& r, bool translated) {
    const QString name = stage_name(r.stage, translated);
    // Retry puts its counts right after the name, with no separator: attempt 2 of 3 gives "重试
    // 2/3".
    if (r.stage == Stage::Retry)
        return QStringLiteral("%1 %2/%3").arg(name).arg(r.attempt).arg(r.of);
    // The first matching case below picks the detail. For Preview with done 7 and total 10, min(7,
    // 10) * 100 / 10 gives "70%", and done above total is capped at 100%. A Rendering report with
    // seconds -1, done 3 and total 10 falls through to "3/10".
    QString detail;
    if (r.stage == Stage::Failed)
        detail = failure_detail(r.failure, translated);
    else if (r.stage == Stage::Queued && r.paused)
        detail = word(QT_TRANSLATE_NOOP("morvane::Stage", "已暂停"), translated);
    else if (r.stage == Stage::Preview && r.done >= 0 && r.total > 0)
        detail = QStringLiteral("%1%").arg(std::min(r.done, r.total) * 100 / r.total);
    else if (r.seconds >= 0)
        detail = QStringLiteral("%1s").arg(r.seconds);
    else if (r.done >= 0)
        detail = QStringLiteral("%1/%2").arg(r.done).arg(r.total);
    // Stages with no detail, such as Queued when not paused, show the bare name.
    if (detail.isEmpty())
        return name;
    return name + QStringLiteral(" \u00b7 ") + detail;
}

} // namespace

QString stage_text(const StageReport& r) {
    return text_of(r, true);
}

QString stage_source_text(const StageReport& r) {
    return text_of(r, false);
}

} // namespace morvane
