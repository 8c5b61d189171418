/*
 * Checks the shutdown program and arguments per platform: Windows gets the delay in seconds after
 * -t, while Linux and macOS get -h with minutes, 60 giving +1 and 300 giving +5.
 */
#include "common/test_env.h"
#include "core/platform/shutdown_command.h"

#include <QCoreApplication>
#include <QTest>

using namespace morvane;

// The system command that shuts the computer down after a batch.
class TestShutdownCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shutdown_commands();
};

void TestShutdownCommand::shutdown_commands() {
    using Cmd = std::pair<QString, QStringList>;
    QCOMPARE(*shutdown_command(Platform::Windows, 60), Cmd("shutdown", {"-s", "-t", "60"}));
    QCOMPARE(*shutdown_command(Platform::Linux, 60), Cmd("shutdown", {"-h", "+1"}));
    QCOMPARE(*shutdown_command(Platform::MacOS, 60), Cmd("shutdown", {"-h", "+1"}));
    // A 30-second delay still gives +1 rather than +0, so a short wait is not turned into an
    // immediate shutdown.
    QCOMPARE(*shutdown_command(Platform::Linux, 30), Cmd("shutdown", {"-h", "+1"}));
    QCOMPARE(*shutdown_command(Platform::Linux, 300), Cmd("shutdown", {"-h", "+5"}));
}

MORVANE_TEST_MAIN(TestShutdownCommand, QCoreApplication)
#include "test_shutdown_command.moc"
