/*
 * Tests for RenameWorker on real files in a named-files folder. Each test checks the exact order
 * of events the worker reports, then the names left in the folder and what each file holds. Folder
 * adds task, which builds a RenameTask from two names in that folder. run_worker connects the four
 * signals with direct connections, starts the worker and waits for it, so the whole event list is
 * filled before it is returned. The content checks expect each made file to hold its own first
 * name.
 */
#include "common/named_files.h"
#include "common/test_env.h"
#include "core/tools/rename/rename_worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
namespace {

// The named-files folder, with rename tasks between its files.
struct Folder : morvane::test::Folder {
    // Both names are turned into full paths inside the folder.
    RenameTask task(const QString& from, const QString& to) const { return {path(from), path(to)}; }
};

// Runs a worker to its end and returns what it reported, in order: "p{i}", "e{i}",
// "f{ok}/{failed}", "done".
QStringList run_worker(RenameWorker& worker) {
    QStringList events;
    // Direct connections run the lambdas in the worker's thread. The list is read only after
    // wait() returns, so the writes are done by then.
    QObject::connect(
        &worker, &RenameWorker::sig_progress, &worker,
        [&](int i, int pct) { events << QStringLiteral("p%1:%2").arg(i).arg(pct); },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &RenameWorker::sig_error, &worker,
        [&](int i, const QString& e) {
            events << QStringLiteral("e%1").arg(i);
            // An error with an empty message adds an extra event, so any test that compares the
            // exact list fails on it.
            if (e.isEmpty())
                events << QStringLiteral("empty error");
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &RenameWorker::sig_finished, &worker,
        [&](int ok, int bad) { events << QStringLiteral("f%1/%2").arg(ok).arg(bad); },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &RenameWorker::sig_done, &worker, [&] { events << QStringLiteral("done"); },
        Qt::DirectConnection);
    worker.start();
    worker.wait();
    return events;
}

} // namespace

// The rename worker and the move that never replaces, on real files.
class TestRenameWorker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void taken_names_get_free_variants();
    void two_tasks_one_name();
    void swap_two_names();
    void failures_are_per_task();
    void cancel_in_the_middle();
};

void TestRenameWorker::taken_names_get_free_variants() {
    Folder f;
    for (const char* n : {"same.txt", "x.txt", "b.txt", "b(1).txt", "NOEXT"})
        QVERIFY(f.make(n));
    RenameWorker worker(
        {f.task("same.txt", "same.txt"), f.task("x.txt", "b.txt"), f.task("NOEXT", "NOEXT")});
    QCOMPARE(run_worker(worker),
             QStringList({"p0:100", "f1/0", "p1:100", "f2/0", "p2:100", "f3/0", "done"}));
    QCOMPARE(f.names(), QStringList({"NOEXT(1)", "b(1).txt", "b(2).txt", "b.txt", "same(1).txt"}));
    QCOMPARE(f.content("same(1).txt"), "same.txt");
    QCOMPARE(f.content("b(2).txt"), "x.txt");
    QCOMPARE(f.content("b.txt"), "b.txt");
    QCOMPARE(f.content("b(1).txt"), "b(1).txt");
    QCOMPARE(f.content("NOEXT(1)"), "NOEXT");
}

void TestRenameWorker::two_tasks_one_name() {
    Folder f;
    QVERIFY(f.make("p.txt"));
    QVERIFY(f.make("q.txt"));
    // The first task takes "n.txt", so the second finds it taken and gets "n(1).txt".
    RenameWorker worker({f.task("p.txt", "n.txt"), f.task("q.txt", "n.txt")});
    QCOMPARE(run_worker(worker).last(2), QStringList({"f2/0", "done"}));
    QCOMPARE(f.names(), QStringList({"n(1).txt", "n.txt"}));
    QCOMPARE(f.content("n.txt"), "p.txt");
    QCOMPARE(f.content("n(1).txt"), "q.txt");
}

void TestRenameWorker::swap_two_names() {
    Folder f;
    QVERIFY(f.make("a.txt"));
    QVERIFY(f.make("b.txt"));
    RenameWorker worker({f.task("a.txt", "b.txt"), f.task("b.txt", "a.txt")});
    QCOMPARE(run_worker(worker).last(2), QStringList({"f2/0", "done"}));
    // Neither file is lost: a gives way to b(1), then b takes the freed name a.
    QCOMPARE(f.names(), QStringList({"a.txt", "b(1).txt"}));
    QCOMPARE(f.content("b(1).txt"), "a.txt");
    QCOMPARE(f.content("a.txt"), "b.txt");
}

void TestRenameWorker::failures_are_per_task() {
    Folder f;
    for (const char* n : {"one.txt", "two.txt", "three.txt"})
        QVERIFY(f.make(n));
    QVERIFY(QFile::remove(f.path("two.txt"))); // removed between preview and run
    // Task 1 fails because its source is gone. Task 2's target holds a NUL character and fails.
    // Task 3 still finds "three.txt", since task 2 did not move it. Each failure reports an error
    // followed by the running totals, with no progress event.
    RenameWorker worker({f.task("one.txt", "1.txt"), f.task("two.txt", "2.txt"),
                         f.task("three.txt", QStringLiteral("3") + QChar(0) + "x.txt"),
                         f.task("three.txt", "3.txt")});
    QCOMPARE(run_worker(worker),
             QStringList({"p0:100", "f1/0", "e1", "f1/1", "e2", "f1/2", "p3:100", "f2/2", "done"}));
    QCOMPARE(f.names(), QStringList({"1.txt", "3.txt"}));
}

void TestRenameWorker::cancel_in_the_middle() {
    Folder f;
    QList<RenameTask> tasks;
    for (int i = 0; i < 5; ++i) {
        QVERIFY(f.make(QStringLiteral("f%1.txt").arg(i)));
        tasks << f.task(QStringLiteral("f%1.txt").arg(i), QStringLiteral("g%1.txt").arg(i));
    }
    RenameWorker worker(tasks);
    // Cancelled while the third task reports: that task still finishes.
    QObject::connect(
        &worker, &RenameWorker::sig_progress, &worker,
        [&](int i) {
            if (i == 2)
                worker.cancel();
        },
        Qt::DirectConnection);
    QCOMPARE(run_worker(worker),
             QStringList({"p0:100", "f1/0", "p1:100", "f2/0", "p2:100", "f3/0", "done"}));
    // f3 and f4 were never renamed, because the worker stopped after index 2.
    QCOMPARE(f.names(), QStringList({"f3.txt", "f4.txt", "g0.txt", "g1.txt", "g2.txt"}));
}

MORVANE_TEST_MAIN(TestRenameWorker, QCoreApplication)
#include "test_rename_worker.moc"
