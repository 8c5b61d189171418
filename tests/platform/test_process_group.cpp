/*
 * Checks start_child with a ProcessGroup on two cases. On Linux, the started child leads its own
 * process group, a grandchild it spawns shares that group, and kill() ends both. A missing program
 * fails to start, leaving an error string and a QProcess that is not running.
 */
#include "common/process_probe.h"
#include "common/test_env.h"
#include "core/platform/platform.h"
#include "core/platform/process_group.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

// The one way this program starts a child: in a group of its own that ends as a whole.
class TestProcessGroup : public QObject {
    Q_OBJECT
private slots:
    void child_leads_a_group_that_ends_whole();
    void missing_program_does_not_start();
};

void TestProcessGroup::child_leads_a_group_that_ends_whole() {
    if (current_platform() != Platform::Linux)
        QSKIP("reads the process groups from /proc");
    ProcessGroup group;
    QProcess child;
    // A shell that leaves a grandchild running and waits for it.
    QVERIFY(start_child(child, group, QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $!; wait")},
                        ChildWindow::NoConsole));
    const qint64 leader = child.processId();
    // A group id equal to the child's own id means the child leads its group.
    QCOMPARE(live_pgid(leader), leader);
    QVERIFY(child.waitForReadyRead(10000));
    const qint64 grandchild = child.readLine().trimmed().toLongLong();
    QVERIFY(grandchild > 0);
    // The grandchild inherits the shell's group, which is what lets one kill() reach it.
    QCOMPARE(live_pgid(grandchild), leader);

    group.kill();
    // kill() must end the grandchild as well as the shell; each wait polls for up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(live_pgid(grandchild), qint64(-1), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 10000);
    // The shell ended by a signal rather than by exiting, which QProcess reports as CrashExit.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    end_leftover(grandchild);
}

void TestProcessGroup::missing_program_does_not_start() {
    ProcessGroup group;
    QProcess child;
    QVERIFY(!start_child(child, group, QStringLiteral("/nonexistent/morvane-no-such-program"), {},
                         ChildWindow::HiddenConsole));
    QVERIFY(!child.errorString().isEmpty());
    QCOMPARE(child.state(), QProcess::NotRunning);
    group.kill(); // harmless without a group
}

MORVANE_TEST_MAIN(TestProcessGroup, QCoreApplication)
#include "test_process_group.moc"
