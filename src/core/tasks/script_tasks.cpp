/*
 * Builds task rows for the paths that are existing files through task_for_script, then lays an
 * optional shared frame range and an optional chosen node over each row.
 */
#include "core/tasks/script_tasks.h"

#include "core/platform/paths.h"
#include "core/tasks/task_list.h"

#include <QFileInfo>

namespace morvane {

QList<Task> tasks_for_scripts(const QStringList& paths, const std::optional<FrameRange>& frames,
                              const QString& node) {
    QList<Task> rows;
    for (const QString& raw : paths) {
        const QString path = normalize_path(raw);
        if (!QFileInfo(path).isFile())
            continue;
        Task t = task_for_script(path);
        if (frames) {
            t.first = QString::number(frames->first);
            t.last = QString::number(frames->last);
            t.first_missing = false;
            t.last_missing = false;
        }
        if (!node.isEmpty()) {
            // A node the scanner did not list is appended and then chosen: asking for Write2 on a
            // script offering only Write1 gives nodes {Write1, Write2} with node 1.
            t.node = int(t.nodes.indexOf(node));
            if (t.node < 0) {
                t.nodes.append(node);
                t.node = int(t.nodes.size()) - 1;
            }
        }
        rows.append(t);
    }
    return rows;
}

} // namespace morvane
