/*
 * Runs move_no_replace and, off Windows, move_by_link through one lambda so both meet the same
 * checks. A move onto an existing file is refused with Exists and an error text, and it leaves
 * both files as they were. A move to a free name reports Moved, and a missing source reports
 * Failed with an error text.
 */
#include "common/named_files.h"
#include "common/test_env.h"
#include "core/platform/file_move.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using morvane::test::Folder;

// The move that never replaces what is at its destination, on real files.
class TestFileMove : public QObject {
    Q_OBJECT
private slots:
    void move_refuses_existing_destination_data();
    void move_refuses_existing_destination();
};

void TestFileMove::move_refuses_existing_destination_data() {
    QTest::addColumn<bool>("by_link");
    QTest::newRow("rename call") << false;
#if !defined(_WIN32)
    QTest::newRow("hard-link fallback") << true;
#endif
}

void TestFileMove::move_refuses_existing_destination() {
    QFETCH(bool, by_link);
    auto move = [&](const QString& a, const QString& b) {
#if !defined(_WIN32)
        if (by_link)
            return move_by_link(a, b);
#endif
        return move_no_replace(a, b);
    };
    Folder f;
    QVERIFY(f.make("a.txt"));
    QVERIFY(f.make("b.txt"));
    const MoveResult refused = move(f.path("a.txt"), f.path("b.txt"));
    QCOMPARE(refused.status, MoveResult::Exists);
    QVERIFY(!refused.error.isEmpty());
    // Each file is expected to still hold its own name as content, so an overwrite or a swap of
    // the two would show here.
    QCOMPARE(f.content("a.txt"), "a.txt");
    QCOMPARE(f.content("b.txt"), "b.txt");

    QCOMPARE(move(f.path("a.txt"), f.path("c.txt")).status, MoveResult::Moved);
    // Only b.txt and c.txt remain, so the move removed a.txt rather than copying it.
    QCOMPARE(f.names(), QStringList({"b.txt", "c.txt"}));

    const MoveResult missing = move(f.path("gone.txt"), f.path("d.txt"));
    QCOMPARE(missing.status, MoveResult::Failed);
    QVERIFY(!missing.error.isEmpty());
}

MORVANE_TEST_MAIN(TestFileMove, QCoreApplication)
#include "test_file_move.moc"
