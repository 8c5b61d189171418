#pragma once

#include <QStringList>
#include <QTableView>

namespace morvane {

// The renamer's file table: takes dropped files and folders and hands their local paths on.
class DropTableView : public QTableView {
    Q_OBJECT
public:
    explicit DropTableView(QWidget* parent = nullptr);

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

Q_SIGNALS:
    // The local paths of one drop, in the order they were dragged.
    void paths_dropped(const QStringList& paths);
};

} // namespace morvane
