#include "gui/history/history_reader.h"

namespace morvane {

namespace {
// On its own thread the reader can wait a little longer than the window for a busy file.
constexpr int BUSY_MS = 1000;
} // namespace

HistoryReader::HistoryReader(const QString& path, QObject* parent) : QObject(parent), path_(path) {}

HistoryReader::~HistoryReader() = default;

void HistoryReader::read_batch(quint64 request, qint64 batch_id) {
    // Opened afresh each time: the window's 刷新 may follow a file made or replaced since.
    if (!store_)
        store_ = std::make_unique<HistoryStore>();
    if (!store_->open_for_reading(path_, BUSY_MS)) {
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
