#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

namespace morvane {

// The history's stored words as the window shows them, and their colours (the table's status
// colours).

// "done" 完成, "failed" 失败, "cancelled" 已取消, empty 未结束.
QString verdict_text(const QString& verdict);
// A failure's reason key ("render", "missing", …) in words; empty for none.
QString reason_text(const QString& reason);
// The table's colour of that verdict; a retried attempt takes the retry stage's colour.
QColor verdict_colour(const QString& verdict, bool retried = false);
// "parallel"/"sequential"/"slurm" and "local"/"slurm" as "并行 · 本机" and the like.
QString mode_text(const QString& mode, const QString& engine);
// A stored time (UTC) in local time, "yyyy-MM-dd HH:mm:ss"; "-" when not known.
QString time_text(const QDateTime& t);

} // namespace morvane
