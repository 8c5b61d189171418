/*
 * Gives the converter's six-column table drop handling: any drag carrying URLs is accepted while
 * it moves, and a drop emits only the local-file paths among them.
 */
#include "gui/tools/video_convert/job_table.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace morvane {

JobTable::JobTable(QWidget* parent) : QTableWidget(0, 6, parent) {
    setAcceptDrops(true);
    // In a scroll area the drop lands on the viewport, so the viewport must accept drops too.
    viewport()->setAcceptDrops(true);
}

void JobTable::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void JobTable::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void JobTable::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    Q_EMIT paths_dropped(paths);
    event->acceptProposedAction();
}

} // namespace morvane
