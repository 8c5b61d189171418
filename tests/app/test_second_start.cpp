// The real `morvane` program started twice on one data folder: the second start hands its
// files to the first and ends; a start on another data folder runs on its own.
#include "common/test_env.h"
#include "core/app_info.h"
#include "core/platform/paths.h"
#include "core/platform/single_instance.h"
#include "core/settings/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/stat.h>
#endif

using namespace morvane;

namespace {

// The data folder the program itself uses with this process's HOME and XDG folders.
QString program_data_dir() {
    QStandardPaths::setTestModeEnabled(false);
    const QString dir = get_default_data_dir();
    QStandardPaths::setTestModeEnabled(true);
    return dir;
}

} // namespace

class TestSecondStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void second_start_hands_over_and_exits();
    void stopped_window_keeps_its_folder();
};

void TestSecondStart::initTestCase() {
    QCoreApplication::setOrganizationName(QLatin1String(ORG));
    QCoreApplication::setApplicationName(QLatin1String(APP));
    // The started programs must not ask the real version service.
    QStandardPaths::setTestModeEnabled(false);
    auto settings = open_settings();
    settings->setValue(QLatin1String(keys::UPDATE_CHECK_URL),
                       QStringLiteral("http://127.0.0.1:9/api/check_version"));
    settings->sync();
    QStandardPaths::setTestModeEnabled(true);
}

void TestSecondStart::second_start_hands_over_and_exits() {
    QTemporaryDir scripts;
    QFile nk(scripts.filePath("shot.nk"));
    QVERIFY(nk.open(QIODevice::WriteOnly));
    nk.write("Root {\n first_frame 1\n last_frame 10\n}\n");
    nk.close();

    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(MORVANE_BIN), {});
    QVERIFY(first.waitForStarted(10000));
    const QString name = instance_server_name(program_data_dir());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(name), 20000);

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.setWorkingDirectory(scripts.path());
    QElapsedTimer clock;
    clock.start();
    second.start(QStringLiteral(MORVANE_BIN), {QStringLiteral("shot.nk")});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // Another data folder: a window of its own, still running a moment later.
    QTemporaryDir other;
    QProcess apart;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), other.path());
    apart.setProcessEnvironment(env);
    apart.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    apart.start(QStringLiteral(MORVANE_BIN), {});
    QVERIFY(apart.waitForStarted(10000));
    QVERIFY(!apart.waitForFinished(3000));
    QCOMPARE(apart.state(), QProcess::Running);

    for (QProcess* p : {&apart, &first}) {
        p->kill();
        QVERIFY(p->waitForFinished(10000));
    }
}

// A window that is stopped (alive, not answering) keeps its socket and its folder: a second start
// asks the user instead of opening a window of its own, and once the first goes on it is
// reached again.
void TestSecondStart::stopped_window_keeps_its_folder() {
#if defined(Q_OS_UNIX)
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(MORVANE_BIN), {});
    QVERIFY(first.waitForStarted(10000));
    const QString name = instance_server_name(program_data_dir());
    const QByteArray native = QFile::encodeName(name);
    // Listening (the previous test's window may have left its socket file behind).
    const auto listening = [&name] {
        QLocalSocket probe;
        probe.connectToServer(name);
        return probe.waitForConnected(200);
    };
    QTRY_VERIFY_WITH_TIMEOUT(listening(), 20000);
    struct stat before {};
    QCOMPARE(::lstat(native.constData(), &before), 0);
    QCOMPARE(::kill(pid_t(first.processId()), SIGSTOP), 0);

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral(MORVANE_BIN), {QStringLiteral("/shots/a.nk")});
    QVERIFY(second.waitForStarted(10000));
    // Well past the wait for an answer, it still sits in its question, and the socket is the
    // first window's.
    QVERIFY(!second.waitForFinished(6000));
    struct stat after {};
    QCOMPARE(::lstat(native.constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    second.kill();
    QVERIFY(second.waitForFinished(10000));

    QCOMPARE(::kill(pid_t(first.processId()), SIGCONT), 0);
    QProcess third;
    third.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    third.start(QStringLiteral(MORVANE_BIN), {});
    QVERIFY(third.waitForFinished(20000));
    QCOMPARE(third.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    QVERIFY(first.waitForFinished(10000));
#else
    QSKIP("the stopped window is played with POSIX signals");
#endif
}

MORVANE_TEST_MAIN(TestSecondStart, QCoreApplication)
#include "test_second_start.moc"
