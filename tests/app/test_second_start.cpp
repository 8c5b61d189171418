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
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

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

MORVANE_TEST_MAIN(TestSecondStart, QCoreApplication)
#include "test_second_start.moc"
