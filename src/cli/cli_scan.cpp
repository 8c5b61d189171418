/*
 * Lists each script found under the given paths with its first frame, last frame and Write nodes,
 * one per line. The line is either tab-separated text or a JSON "script" event. Path errors go to
 * standard error first, and every script that was still found is listed after them. Any such error
 * makes the final status BAD_INPUT. A failed write to standard output stops the listing at once.
 */
#include "cli/cli_scan.h"

#include "cli/cli_inputs.h"
#include "cli/cli_output.h"
#include "cli/json_events.h"
#include "cli/terminal_view.h"
#include "core/tasks/task_list.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <cerrno>
#include <cstdio>

namespace morvane {

namespace {

// Gives a whole number after trimming, or JSON null otherwise: " 1001 " gives 1001, while an empty
// text or "1001.5" gives null.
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
        write_output(stderr, error_line(printable_text(e)).toUtf8());
    for (const QString& script : scripts) {
        const Task t = task_for_script(script);
        QByteArray line;
        if (c.json) {
            QJsonObject o{{QStringLiteral("script"), script},
                          {QStringLiteral("first"), frame_value(t.first)},
                          {QStringLiteral("last"), frame_value(t.last)},
                          {QStringLiteral("nodes"), QJsonArray::fromStringList(t.nodes)}};
            line = event_line(QStringLiteral("script"), o);
        } else {
            // A terminal shows these: names and values hold no control characters there.
            const QString nodes =
                t.nodes.isEmpty()
                    ? QCoreApplication::translate("morvane::CliScan", "（无 Write 节点）")
                    : t.nodes.join(QStringLiteral(", "));
            line = QStringLiteral("%1\t%2\t%3\t%4\n")
                       .arg(printable_text(script), printable_text(t.first), printable_text(t.last),
                            printable_text(nodes))
                       .toUtf8();
        }
        // A nonzero result is an errno value. A closed pipe (EPIPE, as when piped into head) ends
        // without a message, but it still returns the code output_exit_code picks for it.
        if (const int error = write_output(stdout, line)) {
            if (error != EPIPE)
                write_output(stderr, error_line(output_error_text(error)).toUtf8());
            return output_exit_code(error);
        }
    }
    // Listing every script does not hide a bad path: any gathering error still yields BAD_INPUT.
    return errors.isEmpty() ? cli_exit::DONE : cli_exit::BAD_INPUT;
}

} // namespace morvane
