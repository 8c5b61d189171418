// New rows for scripts, as a drop makes them or with the range and node a start hands over.
#include "common/test_env.h"
#include "core/tasks/script_tasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

class TestScriptTasks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_get_the_range_and_node_data();
    void rows_get_the_range_and_node();
};

void TestScriptTasks::rows_get_the_range_and_node_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("with_range");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("last_marked"); // the last frame's cell shows "缺帧"
    // This script has a Root with both frame fields, followed by two Write nodes. Rows built from
    // it expect 1001 and 1100 unless a range replaces them.
    const QByteArray two = "Root {\n first_frame 1001\n last_frame 1100\n}\n"
                           "Write {\n name Write1\n}\nWrite {\n name Write2\n}\n";
    const QStringList both{"Write1", "Write2"};
    QTest::newRow("as a drop: the script's range, its first node")
        << two << false << ""
        << "1001"
        << "1100" << both << "Write1" << false;
    // The FrameRange 3..7 replaces the script's own 1001..1100. A node that the script declares is
    // chosen without being added again.
    QTest::newRow("range and a declared node") << two << true << "Write2"
                                               << "3"
                                               << "7" << both << "Write2" << false;
    // The undeclared node is appended after the declared ones, which keep their order.
    QTest::newRow("a node the script does not declare is offered and chosen")
        << two << false << "Group1.Write9"
        << "1001"
        << "1100" << QStringList{"Write1", "Write2", "Group1.Write9"} << "Group1.Write9" << false;
    // A script without a last frame: the scanner's first is 1, the last is open.
    QTest::newRow("a range fills what the script leaves open")
        << QByteArray("Write {\n name Write1\n}\n") << true << ""
        << "3"
        << "7" << QStringList{"Write1"} << "Write1" << false;
    QTest::newRow("without a range, an open last frame stays marked")
        << QByteArray("Write {\n name Write1\n}\n") << false << ""
        << "1"
        << "" << QStringList{"Write1"} << "Write1" << true;
    // This Root has no frames and the script has no Write nodes. The first frame is 1, the last
    // stays empty and marked, and the named node becomes the only entry.
    QTest::newRow("a node for a script without Write nodes")
        << QByteArray("Root {\n}\n") << false << "Write1"
        << "1"
        << "" << QStringList{"Write1"} << "Write1" << true;
}

void TestScriptTasks::rows_get_the_range_and_node() {
    QFETCH(QByteArray, script);
    QFETCH(bool, with_range);
    QFETCH(QString, node);
    QFETCH(bool, last_marked);
    QTemporaryDir d;
    // The name holds non-ASCII text and a space, and it must reach Task::nk unchanged.
    const QString nk = d.filePath(QStringLiteral("镜头 a.nk"));
    QFile f(nk);
    // Comparing the bytes written with the script's size makes a short write fail the test instead
    // of leaving a truncated script.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(script) == script.size());
    f.close();
    // A folder whose name ends in .nk checks that the suffix alone does not make a row.
    QVERIFY(QDir().mkpath(d.filePath("folder.nk")));

    const std::optional<FrameRange> frames =
        with_range ? std::optional(FrameRange{3, 7}) : std::nullopt;
    // Only files become rows: a folder or a missing name does not.
    const QList<Task> rows = tasks_for_scripts(
        {d.filePath("missing.nk"), nk, d.filePath("folder.nk"), nk}, frames, node);
    // The same script passed twice gives two rows, so duplicates are kept, while missing.nk and
    // the folder give none.
    QCOMPARE(rows.size(), 2);
    for (const Task& t : rows) {
        QCOMPARE(t.nk, nk);
        QTEST(t.first, "first");
        QTEST(t.last, "last");
        QTEST(t.nodes, "nodes");
        QTEST(t.node_name(), "chosen");
        // Every case expects first_missing to be false. This includes the scripts without
        // first_frame, whose first frame becomes 1.
        QVERIFY(!t.first_missing);
        QCOMPARE(t.last_missing, last_marked);
    }
}

MORVANE_TEST_MAIN(TestScriptTasks, QCoreApplication)
#include "test_script_tasks.moc"
