#include "gui/tools/video_convert/job_table.h"

#include "gui/tools/video_convert/convert_dialog.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace morvane {

JobTable::JobTable(ConvertDialog* dialog_in, QWidget* parent)
    : QTableWidget(0, 6, parent), dialog(dialog_in) {
    setAcceptDrops(true);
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
    if (dialog)
        dialog->append_drag(paths);
    event->acceptProposedAction();
}

} // namespace morvane
