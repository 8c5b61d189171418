#pragma once

#include "core/history/history_store.h"

#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace morvane {

class FrameTimesChart;
class HistoryReader;
class HistoryRowsModel;
class LogViewer;
class TaskList;
class TimelineChart;

// The render history, non-modal: past batches newest first (filtered by script text and by
// result), the selected batch's tasks with their verdicts and reasons and its timeline, the
// selected task's attempts with their log files and its frame times. It reads the history file
// through read-only connections of its own: the page of batches and a task's frames on the
// window's thread, a batch's tasks and attempts (which may be many thousand) on a reader thread;
// "重新渲染" puts the selected tasks on the task list as new rows.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int PAGE = 200;            // the batches listed at most
    static constexpr int FILTER_DELAY_MS = 250; // typing in the filter waits this long

    HistoryWindow(const QString& path, TaskList& tasks, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // Reads the file again: the batch page, then the batch selected before (or the newest).
    void reload();
    // Adds the selected tasks to the task list (their script, range and node); the scripts that
    // are gone are left out. Says how many it added, and gives that count.
    int rerender_selected();
    // Opens the selected attempt's log (else the selected task's last one) in the log viewer;
    // says so when there is none or its file is gone.
    void open_selected_log();
    // The window's last word: what it shows, or what went wrong.
    QString state_text() const;
    LogViewer* log_viewer() const;
    // A batch's tasks are being read.
    bool loading() const { return loading_; }

Q_SIGNALS:
    // Rows were added to the task list by 重新渲染.
    void rows_added(int count);

private:
    void load_batches();
    void show_batch(int row);
    void on_batch_read(quint64 request, const QList<HistoryTask>& tasks,
                       const QList<HistoryAttempt>& attempts, const QString& error);
    void show_tasks();
    void show_task(int row);
    void show_log(const QList<HistoryAttempt>& attempts, int index);
    QList<int> selected_task_rows() const;
    void say(const QString& text);

    QString path_;
    TaskList& tasks_;
    HistoryStore store_;
    bool open_ = false;

    QLineEdit* script_filter_;
    QComboBox* result_filter_;
    QTableView* batch_view_;
    QTableView* task_view_;
    QTableView* attempt_view_;
    HistoryRowsModel* batch_rows_;
    HistoryRowsModel* task_rows_;
    HistoryRowsModel* attempt_rows_;
    TimelineChart* timeline_;
    FrameTimesChart* frame_times_;
    QLabel* state_;
    QTimer filter_timer_;
    QPointer<LogViewer> viewer_;

    QList<HistoryBatch> batches_;
    QList<HistoryTask> batch_tasks_;       // every task of the shown batch
    QList<HistoryAttempt> batch_attempts_; // and every attempt of it
    QList<int> shown_tasks_;               // the rows of batch_tasks_ the list shows
    QList<HistoryAttempt> task_attempts_;  // the shown task's
    qint64 batch_id_ = 0;                  // the batch shown (or being read)
    QThread reader_thread_;
    HistoryReader* reader_; // lives on reader_thread_
    quint64 request_ = 0;   // the last batch asked for; older answers are dropped
    bool loading_ = false;
};

} // namespace morvane
