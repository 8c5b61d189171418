#pragma once

#include <QTableWidget>

namespace morvane {

class ConvertDialog;

// The converter's file table: takes dropped files and folders and hands them to its dialog.
class JobTable : public QTableWidget {
    Q_OBJECT
public:
    JobTable(ConvertDialog* dialog, QWidget* parent);

    ConvertDialog* dialog;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace morvane
