#pragma once

#include <QString>

namespace morvane {

// Stage names of a running task, in rank order, and the failure base.
namespace stage {
inline const QString PREPARING = QStringLiteral("准备启动");
inline const QString LAUNCHING = QStringLiteral("启动Nuke中");
inline const QString LOADING = QStringLiteral("加载脚本");
inline const QString PLUGINS = QStringLiteral("初始化插件");
inline const QString PREPARING_RENDER = QStringLiteral("准备渲染");
inline const QString RENDERING = QStringLiteral("渲染中");
inline const QString FAILED = QStringLiteral("失败");
inline const QString RETRY = QStringLiteral("重试");
} // namespace stage

// "重试 {attempt}/{of}": a failed task waiting for, or launching, its next attempt.
QString retry_stage_text(int attempt, int of);

// Rank of a stage name (0..5); -1 for a text that is not a ranked stage.
int stage_rank(const QString& base);

// "{base}" or "{base} · {detail}".
QString stage_text(const QString& base, const QString& detail = QString());

// The stage name of a stage text: the text before the first "·", trimmed.
QString stage_base(const QString& text);

} // namespace morvane
