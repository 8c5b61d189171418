#include "common/test_env.h"
#include "core/tasks/task_list.h"
#include "gui/tasks/task_table_model.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace morvane;

// The elapsed cell of a running row counts its time live, with the time left when known; an
// ended row shows its duration.
class TestTaskLiveTime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void running_row_counts_live();
};

void TestTaskLiveTime::running_row_counts_live() {
    TaskList tasks;
    Task a;
    a.nk = QStringLiteral("/shots/a.nk");
    Task b = a;
    b.nk = QStringLiteral("/shots/b.nk");
    Task c = a;
    c.nk = QStringLiteral("/shots/c.nk");
    tasks.append({a, b, c});
    TaskTableModel model(tasks);
    double now = 83.0; // the test's clock
    // Row 0 runs with a time left, row 1 runs without one, row 2 does not run.
    model.set_live_times([&now](int row) -> std::optional<TaskTableModel::LiveTime> {
        if (row == 0)
            return TaskTableModel::LiveTime{now, 123.0 - now};
        if (row == 1)
            return TaskTableModel::LiveTime{now - 80.0, std::nullopt};
        return std::nullopt;
    });
    const auto text = [&model](int row) {
        return model.index(row, col::ELAPSED).data().toString();
    };
    QCOMPARE(text(0), QStringLiteral("1:23 · 剩余 0:40"));
    QCOMPARE(text(1), QStringLiteral("0:03"));
    QCOMPARE(text(2), QStringLiteral("-"));

    // Every second the running rows' cells are painted again, and only theirs.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    now = 84.0;
    QVERIFY(changed.wait(3000));
    const QModelIndex from = changed.last().at(0).toModelIndex();
    const QModelIndex to = changed.last().at(1).toModelIndex();
    QCOMPARE(std::pair(from.row(), from.column()), std::pair(0, col::ELAPSED));
    QCOMPARE(std::pair(to.row(), to.column()), std::pair(1, col::ELAPSED));
    QCOMPARE(text(0), QStringLiteral("1:24 · 剩余 0:39"));

    // Once its run has ended the row shows how long it took.
    tasks.set_run_state(0, TaskStatus::done(), true, 84.0);
    QCOMPARE(text(0), QStringLiteral("1m24.0s"));
}

MORVANE_TEST_MAIN(TestTaskLiveTime, QApplication)
#include "test_task_live_time.moc"
