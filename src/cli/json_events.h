#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace morvane {

// One event of `morvane-cli --json`: {"event": name, …fields} on one line, with its line end.
QByteArray event_line(const QString& event, const QJsonObject& fields);

} // namespace morvane
