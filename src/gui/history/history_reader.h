#pragma once

#include "core/history/history_store.h"

#include <QObject>
#include <memory>

namespace morvane {

// Reads one batch's tasks and attempts through a read-only connection of its own, on the
// thread it lives on, so that a batch of many thousand tasks never holds up the window.
class HistoryReader : public QObject {
    Q_OBJECT
public:
    explicit HistoryReader(const QString& path, QObject* parent = nullptr);
    ~HistoryReader() override;

    // Reads batch `batch_id`; answers with batch_read() carrying `request`.
    void read_batch(quint64 request, qint64 batch_id);

Q_SIGNALS:
    // `error` is empty when the rows were read.
    void batch_read(quint64 request, const QList<morvane::HistoryTask>& tasks,
                    const QList<morvane::HistoryAttempt>& attempts, const QString& error);

private:
    QString path_;
    std::unique_ptr<HistoryStore> store_; // opened on the reader's thread at its first read
};

} // namespace morvane
