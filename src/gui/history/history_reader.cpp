#include "gui/history/history_reader.h"

namespace morvane {

HistoryReader::HistoryReader(const QString& path, QObject* parent) : QObject(parent), path_(path) {}

HistoryReader::~HistoryReader() = default;

void HistoryReader::read_batch(quint64 request, qint64 batch_id) {
    // Opened afresh each time: the window's 刷新 may follow a file made or replaced since.
    if (!store_)
        store_ = std::make_unique<HistoryStore>();
    if (!store_->open_read_only(path_)) {
        Q_EMIT batch_read(request, {}, {}, store_->error());
        return;
    }
    auto tasks = store_->tasks(batch_id);
    auto attempts = tasks ? store_->batch_attempts(batch_id) : std::nullopt;
    if (!tasks || !attempts) {
        Q_EMIT batch_read(request, {}, {}, store_->error());
        return;
    }
    Q_EMIT batch_read(request, *tasks, *attempts, QString());
}

} // namespace morvane
