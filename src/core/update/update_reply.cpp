/*
 * Turns the version service's decoded JSON object into text for the window: read_update_reply
 * reads each field through reply_value_text, which treats false, zero and empty values as missing,
 * then applies the defaults. shown_text, with_line_breaks and toast_note shorten and reshape the
 * release notes for labels and toasts.
 */
#include "core/update/update_reply.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace morvane {

namespace {

// Text used by a field that the reply leaves out.
QString field_text(const QVariantMap& reply, const char* key, const QString& fallback) {
    // A value made only of blanks is not empty here, so it skips the fallback and then trims to an
    // empty text.
    QString text = reply_value_text(reply.value(QLatin1String(key)));
    if (text.isEmpty())
        text = fallback;
    return text.trimmed();
}

} // namespace

QString reply_value_text(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        // False counts as missing; true becomes "true".
        return value.toBool() ? QStringLiteral("true") : QString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Zero of any number type counts as missing; 2 gives "2" and 1.5 gives "1.5".
        return value.toDouble() == 0.0 ? QString() : value.toString();
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        if (list.isEmpty())
            return QString();
        // A non-empty array or object comes back as compact JSON text.
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromVariantList(list)).toJson(QJsonDocument::Compact));
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        if (map.isEmpty())
            return QString();
        return QString::fromUtf8(
            QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
    }
    default:
        return value.toString();
    }
}

UpdateReply read_update_reply(const QVariantMap& reply) {
    UpdateReply r;
    r.latest = field_text(reply, "latest_version", QString());
    r.notes = field_text(reply, "release_notes",
                         QCoreApplication::translate("morvane::UpdateReply", "暂无更新说明"));
    r.link = field_text(reply, "download_link", QString());
    const QVariant status = reply.value(QStringLiteral("status"));
    // Only the exact string "success" counts; a boolean true or "Success" does not.
    const bool success =
        status.typeId() == QMetaType::QString && status.toString() == QLatin1String("success");
    r.has_version = success && !r.latest.isEmpty();
    return r;
}

QString shown_text(const QString& text) {
    // Example: 3000 characters with no line break are cut at 2000 and get "…"; a text whose 40th
    // line break falls within the first 2000 characters is cut at that break, keeping 40 lines
    // without the break itself.
    const qsizetype limit = std::min(text.size(), SHOWN_TEXT_CHARS);
    qsizetype cut = limit;
    qsizetype lines = 1;
    for (qsizetype i = 0; i < limit; ++i) {
        if (text[i] == u'\n' && ++lines > SHOWN_TEXT_LINES) {
            cut = i;
            break;
        }
    }
    // Unchanged only when neither limit cut it, which needs no more than 2000 characters and 40
    // lines.
    if (cut == text.size())
        return text;
    // Never keep half of a surrogate pair.
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + u'\u2026';
}

QString with_line_breaks(const QString& notes) {
    static const QRegularExpression br(QStringLiteral("<br\\s*/?>"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString text = notes;
    return text.replace(br, QStringLiteral("\n"));
}

QString toast_note(const QString& notes) {
    // Any of CRLF, CR or LF ends a line, after every "<br>" form has become a line break.
    static const QRegularExpression line_end(QStringLiteral("\\r\\n|\\r|\\n"));
    const QStringList lines = with_line_breaks(notes).split(line_end);
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return shown_text(trimmed);
    }
    return QCoreApplication::translate("morvane::UpdateReply", "点击下载最新版。");
}

} // namespace morvane
