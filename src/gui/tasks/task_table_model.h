#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class QTimer;

namespace morvane {

class TaskList;
class PastRuns;

// Column numbers of the task table.
namespace col {
inline constexpr int SCRIPT = 0;
inline constexpr int FIRST = 1;
inline constexpr int LAST = 2;
inline constexpr int NODE = 3;
inline constexpr int STATUS = 4;
inline constexpr int ELAPSED = 5;
inline constexpr int ACTION = 6;
inline constexpr int COUNT = 7;
} // namespace col

// The task list as the table shows it: seven columns, the frame cells and the node choice
// editable, the row's node and button disabled while a batch holds it. Rows move as the task
// list moves them; dragged rows travel as the ids of their tasks.
class TaskTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        NodesRole = Qt::UserRole + 1, // QStringList: the Write nodes offered
        NodeIndexRole,                // int: the chosen node, -1 for none
        LockedRole,                   // bool: the row's node and button are locked
    };

    explicit TaskTableModel(TaskList& tasks, QObject* parent = nullptr);

    // What the running batch says of a row, asked each time it matters. Without them no row
    // is held.
    struct BatchRows {
        std::function<bool(int)> holds;   // the batch holds the row's task and it has not ended
        std::function<bool(int)> waiting; // ... and it has not started
    };

    // A running row's time: seconds since its task started and, when known, the seconds left.
    struct LiveTime {
        double elapsed = 0.0;
        std::optional<double> left;
    };
    // Asked for a row whose run has not ended; none when it does not run.
    using LiveTimes = std::function<std::optional<LiveTime>(int)>;

    TaskList& tasks() const { return tasks_; }

    // Appends one row per existing file, scanning each script for its range and Write nodes.
    void add_files(const QStringList& paths);
    void set_batch_rows(BatchRows rows);
    // The elapsed cells of running rows show their time live ("1:23 · 剩余 0:40"), painted
    // again every second.
    void set_live_times(LiveTimes times);
    // The script cell's picture of the row's newest frame: a small one as its decoration and
    // a larger one in its tooltip above the path (rich text). Asked when the cell is painted
    // or hovered; a null pixmap or an empty text leaves the path alone.
    struct Thumbnails {
        std::function<QPixmap(int)> small;
        std::function<QString(int row, const QString& caption)> tooltip;
    };
    // Empty functions show no thumbnails.
    void set_thumbnails(Thumbnails thumbnails);
    // The row's thumbnail changed: its script cell is painted again.
    void thumbnail_changed(int row);
    // Rows with a last end from the history show it, greyed, while they wait.
    void set_past_runs(const PastRuns* past);
    // The batch holds the row: its node choice, frames and button are locked.
    bool held(int row) const;
    // A row moves unless the batch holds it and it has started.
    bool movable(int row) const;
    // The batch took or let go of rows: their cells are painted again.
    void holds_changed();
    // Moves each run of adjacent `rows` one row up (`step` < 0) or down; a run at the edge
    // stays where it is.
    void step_rows(QList<int> rows, int step);
    // The rows a drag from this program's table carries, as they stand now; empty for any
    // other data.
    QList<int> dragged_rows(const QMimeData* data) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

private:
    void on_changed(int row, unsigned fields);
    std::optional<LiveTime> live_time(int row) const;
    // The running rows' elapsed cells are painted again.
    void tick();

    TaskList& tasks_;
    BatchRows batch_;
    LiveTimes live_;
    Thumbnails thumbnails_;
    QPointer<const PastRuns> past_;
    QTimer* live_timer_ = nullptr;
    bool moving_ = false; // a row move reported to the views is under way
};

} // namespace morvane
