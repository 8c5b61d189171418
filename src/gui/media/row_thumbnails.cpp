/*
 * Connects a batch controller, a task list and a table model to a ThumbnailService it owns as a
 * child. Each frame a row reports becomes a request keyed by that row's task id. Each finished
 * thumbnail tells the model which row changed. Removed rows and a list reset drop what the service
 * keeps. set_on hands the model two row lookups that read from the service, or an empty set when
 * off.
 */
#include "gui/media/row_thumbnails.h"

#include "core/batch/batch_controller.h"
#include "core/tasks/task_list.h"
#include "gui/media/thumbnail_service.h"
#include "gui/tasks/task_table_model.h"

#include <optional>

namespace morvane {

RowThumbnails::RowThumbnails(BatchController& batch, TaskList& tasks, TaskTableModel& model,
                             bool on, QObject* parent)
    : QObject(parent), tasks_(tasks), model_(model), service_(new ThumbnailService(this)) {
    service_->setObjectName(QStringLiteral("ThumbnailService"));
    // Reports whose frame number is empty start nothing, and the third value is not used.
    connect(&batch, &BatchController::frame_rendered, this,
            [this](int row, std::optional<int> number, long long) {
                if (number)
                    on_frame(row, *number);
            });
    connect(service_, &ThumbnailService::ready, this,
            [this](qint64 key) { model_.thumbnail_changed(tasks_.row_of(TaskId(key))); });
    connect(&tasks_, &TaskList::about_to_remove, this, [this](int first, int last) {
        // This runs on about_to_remove, while the ids of rows first..last can still be read.
        for (int r = first; r <= last; ++r)
            service_->forget(tasks_.id_at(r));
    });
    connect(&tasks_, &TaskList::about_to_reset, service_, &ThumbnailService::clear);
    set_on(on);
}

void RowThumbnails::set_on(bool on) {
    on_ = on;
    // Turning off drops every kept thumbnail and waiting request, so turning on again starts from
    // an empty cache.
    if (!on) {
        service_->clear();
        model_.set_thumbnails({});
        return;
    }
    // Both lookups map the row to its task id at call time, so they follow rows that have moved.
    model_.set_thumbnails({[this](int row) { return service_->small(tasks_.id_at(row)); },
                           [this](int row, const QString& caption) {
                               return service_->tooltip(tasks_.id_at(row), caption);
                           }});
}

void RowThumbnails::on_frame(int row, int frame) {
    // A report for a row no longer in the list is ignored, and so is every report while off, so no
    // frame file is read.
    if (!on_ || !tasks_.contains(row))
        return;
    const Task& t = tasks_.at(row);
    service_->request(t.id, t.nk, t.node_name().trimmed(), frame);
}

} // namespace morvane
