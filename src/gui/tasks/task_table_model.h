#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace morvane {

class TaskList;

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
// editable, the row's node and button disabled while a batch holds it.
class TaskTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        NodesRole = Qt::UserRole + 1, // QStringList: the Write nodes offered
        NodeIndexRole,                // int: the chosen node, -1 for none
        LockedRole,                   // bool: the row's node and button are locked
    };

    explicit TaskTableModel(TaskList& tasks, QObject* parent = nullptr);

    TaskList& tasks() const { return tasks_; }

    // Appends one row per existing file, scanning each script for its range and Write nodes.
    void add_files(const QStringList& paths);
    // Locks the node choice and the button of every row that exists now; rows added later
    // stay usable. Unlocking frees every row.
    void set_locked(bool locked);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void on_changed(int row, unsigned fields);

    TaskList& tasks_;
    int locked_rows_ = 0;
};

} // namespace morvane
