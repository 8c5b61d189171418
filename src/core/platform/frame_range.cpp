/*
 * Parses a frame range written as one number or as FIRST-LAST, and states the reason when it
 * refuses.
 */
#include "core/platform/frame_range.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace morvane {

std::optional<FrameRange> parse_frame_range(const QString& text, QString* problem) {
    // Anchored at both ends, with optional spaces and an optional second number: "-5--1" gives -5
    // and -1, and " 7 " gives 7 and 7.
    static const QRegularExpression re(QStringLiteral("^\\s*(-?\\d+)\\s*(?:-\\s*(-?\\d+)\\s*)?$"));
    const QRegularExpressionMatch m = re.match(text);
    bool ok_first = false;
    // ok_last starts true so that a single number passes. When nothing matches, ok_first stays
    // false and the malformed-range message is given.
    bool ok_last = true;
    FrameRange range;
    if (m.hasMatch()) {
        // toInt fails on a value that overflows int, such as "99999999999", and that also gives
        // the malformed-range message.
        range.first = m.captured(1).toInt(&ok_first);
        range.last = m.hasCaptured(2) ? m.captured(2).toInt(&ok_last) : range.first;
    }
    if (!ok_first || !ok_last) {
        if (problem)
            *problem = QCoreApplication::translate("morvane::FrameRange",
                                                   "帧范围须为 FIRST-LAST 形式的整数：%1")
                           .arg(text);
        return std::nullopt;
    }
    if (range.first > range.last) {
        if (problem)
            *problem = QCoreApplication::translate("morvane::FrameRange", "起始帧 %1 大于结束帧 %2")
                           .arg(QString::number(range.first), QString::number(range.last));
        return std::nullopt;
    }
    return range;
}

} // namespace morvane
