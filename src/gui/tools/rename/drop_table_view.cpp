/*
 * Accepts drags that carry URLs and, on drop, hands the local-file paths among them on through
 * paths_dropped. Drags without URLs are ignored at enter, at move and at drop alike, so the view
 * never takes them.
 */
#include "gui/tools/rename/drop_table_view.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace morvane {

DropTableView::DropTableView(QWidget* parent) : QTableView(parent) {
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void DropTableView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropTableView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropTableView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QStringList paths;
    // URLs that name no local file are skipped, so the signal can carry an empty list when none of
    // the dropped URLs is local.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    Q_EMIT paths_dropped(paths);
    event->acceptProposedAction();
}

} // namespace morvane
