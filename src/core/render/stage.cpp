#include "core/render/stage.h"

namespace morvane {

int stage_rank(const QString& base) {
    static const QString order[] = {stage::PREPARING, stage::LAUNCHING,        stage::LOADING,
                                    stage::PLUGINS,   stage::PREPARING_RENDER, stage::RENDERING};
    for (int i = 0; i < 6; ++i) {
        if (order[i] == base)
            return i;
    }
    return -1;
}

QString stage_text(const QString& base, const QString& detail) {
    if (detail.isEmpty())
        return base;
    return base + QStringLiteral(" \u00b7 ") + detail;
}

QString retry_stage_text(int attempt, int of) {
    return QStringLiteral("%1 %2/%3").arg(stage::RETRY).arg(attempt).arg(of);
}

QString stage_base(const QString& text) {
    const qsizetype dot = text.indexOf(u'\u00b7');
    return (dot < 0 ? text : text.left(dot)).trimmed();
}

} // namespace morvane
