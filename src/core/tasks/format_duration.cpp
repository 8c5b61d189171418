#include "core/tasks/format_duration.h"

#include <cmath>

namespace morvane {

namespace {

// Tenths of a second as "SS.t", padded with zeros to at least four characters ("05.3").
QString padded_seconds(long long tenths) {
    QString t = QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
    while (t.size() < 4)
        t.prepend(u'0');
    return t;
}

} // namespace

QString format_duration(double seconds) {
    // Also refuses values whose tenths do not fit in 64 bits.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e15)
        return QStringLiteral("-");
    // Round once, then split: 59.96 is "1m00.0s", never "60.0s".
    const long long tenths = std::llround(seconds * 10.0);
    if (tenths < 600)
        return QStringLiteral("%1.%2s").arg(tenths / 10).arg(tenths % 10);
    if (tenths < 36000)
        return QStringLiteral("%1m%2s").arg(tenths / 600).arg(padded_seconds(tenths % 600));
    const long long rest = tenths % 36000;
    return QStringLiteral("%1h%2m%3s")
        .arg(QString::number(tenths / 36000),
             QStringLiteral("%1").arg(rest / 600, 2, 10, QLatin1Char('0')),
             padded_seconds(rest % 600));
}

QString format_clock(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e15)
        return QStringLiteral("-");
    const long long s = std::llround(seconds);
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(QString::number(s / 3600),
                 QStringLiteral("%1").arg((s / 60) % 60, 2, 10, QLatin1Char('0')),
                 QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0')));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace morvane
