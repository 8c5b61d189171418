#pragma once

#include <QStringList>
#include <QTableWidget>

namespace morvane {

// The converter's file table: takes dropped files and folders and hands their local paths on.
class JobTable : public QTableWidget {
    Q_OBJECT
public:
    explicit JobTable(QWidget* parent = nullptr);

Q_SIGNALS:
    // The local paths of one drop, in the order they were dragged.
    void paths_dropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace morvane
