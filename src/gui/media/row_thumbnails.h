#pragma once

#include <QObject>

namespace morvane {

class BatchController;
class TaskList;
class TaskTableModel;
class ThumbnailService;

// Puts the newest frame each row of the batch reports into the table's script cell: asks the
// thumbnail service for it and tells the table when it is there. Off, the table shows plain
// rows and no frame is read.
class RowThumbnails : public QObject {
    Q_OBJECT
public:
    RowThumbnails(BatchController& batch, TaskList& tasks, TaskTableModel& model, bool on,
                  QObject* parent = nullptr);

    void set_on(bool on);
    bool on() const { return on_; }
    ThumbnailService& service() const { return *service_; }

private:
    void on_frame(int row, int frame);

    TaskList& tasks_;
    TaskTableModel& model_;
    ThumbnailService* service_;
    bool on_ = false;
};

} // namespace morvane
