/*
 * Tests how the Nuke command is chosen and how it is checked. nuke_command picks the settings
 * field, then the environment value, then "nuke". check_nuke_command takes two stub lookups, one
 * for whether a file exists and one for whether a name is on PATH, so no real file system or PATH
 * is touched.
 */
#include "common/test_env.h"
#include "core/render/nuke_command.h"

#include <QCoreApplication>
#include <QTest>

using namespace morvane;

// Which Nuke command a batch runs, and whether it can be found.
class TestNukeCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void command_data();
    void command();
};

void TestNukeCommand::command_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("env"); // "-" for unset
    QTest::addColumn<int>("platform");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("on_path");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<int>("check");
    const int L = int(Platform::Linux), W = int(Platform::Windows);
    const int ok = int(CommandCheck::Ok), missing = int(CommandCheck::MissingFile),
              path = int(CommandCheck::NotOnPath);
    // A non-empty field wins. A command with a path separator is checked as a file, so only exists
    // decides the result.
    QTest::newRow("field path exists") << "/opt/Nuke/Nuke16"
                                       << "-" << L << true << false << "/opt/Nuke/Nuke16" << ok;
    QTest::newRow("field path gone") << "/opt/Nuke/Nuke16"
                                     << "-" << L << false << true << "/opt/Nuke/Nuke16" << missing;
    // The field is not trimmed. " nuke " has no separator, so the PATH lookup decides the result.
    QTest::newRow("field kept untrimmed") << " nuke "
                                          << "-" << L << false << true << " nuke " << ok;
    // An empty field falls back to the environment value, and with that unset, to "nuke".
    QTest::newRow("env") << ""
                         << "Nuke15" << L << false << true << "Nuke15" << ok;
    QTest::newRow("default not on path") << ""
                                         << "-" << L << false << false << "nuke" << path;
    QTest::newRow("windows backslash") << "C:\\Nuke\\Nuke.exe"
                                       << "-" << W << true << false << "C:\\Nuke\\Nuke.exe" << ok;
    // On Windows, only the backslash counts as a separator here. So this path is looked up on
    // PATH, and with on_path false the result is NotOnPath.
    QTest::newRow("slash is no separator on windows")
        << "C:/Nuke/Nuke.exe"
        << "-" << W << true << false << "C:/Nuke/Nuke.exe" << path;
}

void TestNukeCommand::command() {
    QFETCH(QString, field);
    QFETCH(QString, env);
    QFETCH(int, platform);
    QFETCH(bool, exists);
    QFETCH(bool, on_path);
    QFETCH(QString, cmd);
    QFETCH(int, check);
    // The "-" marker becomes an unset optional.
    const QString c = nuke_command(field, env == "-" ? std::nullopt : std::optional<QString>(env));
    QCOMPARE(c, cmd);
    QCOMPARE(int(check_nuke_command(
                 c, Platform(platform), [&](const QString&) { return exists; },
                 [&](const QString&) { return on_path; })),
             check);
}

MORVANE_TEST_MAIN(TestNukeCommand, QCoreApplication)
#include "test_nuke_command.moc"
