#pragma once

#include "core/history/history_store.h"
#include "core/render/render_job.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>

class QThread;

namespace morvane {

class BatchController;
class TaskList;
class HistoryWriter;
struct AttemptReport;

// Records the batches of a batch controller in the history file. The writes go to a thread of
// their own with its own connection, gathered into one transaction about every half second.
// When the file cannot be used (locked, read-only, corrupt, a full disk) it says so once
// through `unavailable` and records nothing more; the batches go on regardless.
class HistoryRecorder : public QObject {
    Q_OBJECT
public:
    // At the first batch, opens `path` on the writer's thread and deletes batches older than
    // `days` days.
    HistoryRecorder(BatchController& controller, const TaskList& tasks, const QString& path,
                    int days = HistoryStore::DEFAULT_DAYS, QObject* parent = nullptr);
    // Writes what is still waiting and joins the writer's thread.
    ~HistoryRecorder() override;
    Q_DISABLE_COPY_MOVE(HistoryRecorder)

    // Hands the waiting writes to the writer now and waits until it has written them (or
    // given up, which `unavailable` then says); for tests and the end of a command.
    void flush();
    bool failed() const;

Q_SIGNALS:
    // "历史记录不可用，本次渲染不记录历史：…", once.
    void unavailable(const QString& message);
    // Batches the retention deleted, so that what belongs to them can go too.
    void batches_pruned(const QList<qint64>& ids);

private:
    using Write = std::function<bool(HistoryStore&, QHash<qint64, qint64>&)>;
    void queue(Write write);
    void send();
    // Turns the frames gathered so far into one write, in its place among the others.
    void take_frames();
    void wait_for_writer();
    void say_unavailable(const QString& why);
    void on_batch_started(int tasks);
    void on_task_started(int row, const QList<FrameSpan>& spans);
    void on_frame(int row, std::optional<int> number);
    void on_attempt_ended(int row, const AttemptReport& r);
    qint64 task_key(int row) const;

    BatchController& controller_;
    const TaskList& tasks_;
    QThread* thread_ = nullptr;
    HistoryWriter* writer_ = nullptr;
    QTimer timer_;
    QList<Write> waiting_;
    // Frames reported and not yet handed to the writer, kept small: one per frame.
    struct PendingFrame {
        qint64 task = 0;
        std::optional<int> number;
        std::optional<double> took;
        qint64 reported_ms = 0; // UTC
    };
    QList<PendingFrame> frames_;
    bool said_ = false; // `unavailable` was sent
    qint64 next_key_ = 1;
    qint64 batch_key_ = 0;
    QHash<int, qint64> task_keys_;           // by task id, in the running batch
    QHash<qint64, double> launched_;         // by task key, on the steady clock
    QHash<qint64, int> reported_;            // attempts reported, by task key
    QHash<qint64, QHash<int, double>> took_; // Nuke's frame times not recorded yet, by task key
};

} // namespace morvane
