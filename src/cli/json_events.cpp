#include "cli/json_events.h"

#include <QJsonDocument>

namespace morvane {

QByteArray event_line(const QString& event, const QJsonObject& fields) {
    QJsonObject o = fields;
    o.insert(QStringLiteral("event"), event);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace morvane
