#include "cli/cli_scan.h"

#include "cli/cli_inputs.h"
#include "cli/json_events.h"
#include "core/tasks/task_list.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>

namespace morvane {

namespace {

void put(std::FILE* f, const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
}

QJsonValue frame_value(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? QJsonValue(n) : QJsonValue(QJsonValue::Null);
}

} // namespace

int run_scan_command(const ScanCommand& c) {
    QStringList errors;
    const QStringList scripts = gather_scripts(c.paths, &errors);
    for (const QString& e : errors)
        put(stderr, QStringLiteral("morvane-cli：%1\n").arg(e));
    for (const QString& script : scripts) {
        const Task t = task_for_script(script);
        if (c.json) {
            QJsonObject o{{QStringLiteral("script"), script},
                          {QStringLiteral("first"), frame_value(t.first)},
                          {QStringLiteral("last"), frame_value(t.last)},
                          {QStringLiteral("nodes"), QJsonArray::fromStringList(t.nodes)}};
            const QByteArray line = event_line(QStringLiteral("script"), o);
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        } else {
            put(stdout, QStringLiteral("%1\t%2\t%3\t%4\n")
                            .arg(script, t.first, t.last,
                                 t.nodes.isEmpty() ? QStringLiteral("（无 Write 节点）")
                                                   : t.nodes.join(QStringLiteral(", "))));
        }
    }
    std::fflush(stdout);
    return errors.isEmpty() ? cli_exit::DONE : cli_exit::BAD_INPUT;
}

} // namespace morvane
