// The real `morvane` program started twice on one data folder: the second start hands its
// files to the first and ends; a start on another data folder runs on its own.
#include "common/test_env.h"
#include "core/app_info.h"
#include "core/platform/paths.h"
#include "core/platform/single_instance.h"
#include "core/settings/settings_store.h"
#include "core/tasks/task_autosave.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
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

// The data folder the program uses with XDG_DATA_HOME set to `data_home`.
QString program_data_dir_under(const QString& data_home) {
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_home));
    const QString dir = program_data_dir();
    qputenv("XDG_DATA_HOME", before);
    return dir;
}

} // namespace

class TestSecondStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void second_start_hands_over_and_exits();
    void stopped_window_keeps_its_folder();
    void frames_and_node_reach_the_window();
    void bad_command_line_is_refused_data();
    void bad_command_line_is_refused();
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

// What Nuke's menu command runs: `morvane --frames A-B --node NAME -- SCRIPT`. A start with no
// window open opens one with the row; a start while a window is open hands the row to it. Each
// row has the range and node given (a node the script does not declare as well); the window
// saves its rows when it is ended with SIGTERM, and the saved list is what is checked.
void TestSecondStart::frames_and_node_reach_the_window() {
#if defined(Q_OS_UNIX)
    QTemporaryDir scripts;
    QFile nk(scripts.filePath("x.nk"));
    QVERIFY(nk.open(QIODevice::WriteOnly));
    nk.write("Root {\n first_frame 1\n last_frame 10\n}\nWrite {\n name Write1\n}\n"
             "Write {\n name Write2\n}\n");
    nk.close();
    const QString script = scripts.filePath("x.nk");

    // Every program started here runs in a group of its own, ended whole whatever happens.
    std::vector<std::unique_ptr<QProcess>> started;
    const auto guard = qScopeGuard([&started] {
        for (const auto& p : started) {
            if (p->state() != QProcess::NotRunning)
                ::kill(-pid_t(p->processId()), SIGKILL);
            p->waitForFinished(10000);
        }
    });
    // Each case has a data folder of its own, so that it sees no rows of another.
    const auto start = [&](const QTemporaryDir& data_home, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data_home.path());
        env.insert(QStringLiteral("MORVANE_REPORT_FIRST_PAINT"), QStringLiteral("1"));
        started.push_back(std::make_unique<QProcess>());
        QProcess* p = started.back().get();
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(scripts.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setChildProcessModifier([] { ::setsid(); });
        p->start(QStringLiteral(MORVANE_BIN), args);
        return p;
    };
    // Once the window has painted, its rows from the command line are in and a SIGTERM saves
    // them.
    const auto painted = [](QProcess* window) {
        QByteArray out;
        if (!window->waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains("first-paint") && clock.elapsed() < 20000 &&
               window->state() == QProcess::Running) {
            window->waitForReadyRead(200);
            out += window->readAllStandardOutput();
        }
        return out.contains("first-paint");
    };
    const auto end_and_read_rows = [](QProcess* window, const QTemporaryDir& data_home) {
        ::kill(pid_t(window->processId()), SIGTERM);
        if (!window->waitForFinished(20000))
            return QList<TaskRecord>{{QStringLiteral("the window did not end"), {}, {}, {}}};
        const QString data_dir = program_data_dir_under(data_home.path());
        return read_task_file(QDir(data_dir).filePath("tasks_autosave.json"));
    };

    // No window open: this start opens one, with the row. The node is not in the script.
    QTemporaryDir alone;
    QProcess* first = start(alone, {"--frames", "2-4", "--node", "Comp.Write9", "--", "x.nk"});
    QVERIFY(painted(first));
    QCOMPARE(end_and_read_rows(first, alone),
             (QList<TaskRecord>{{script, "2", "4", QStringLiteral("Comp.Write9")}}));

    // A window open: the start hands the row to it and ends.
    QTemporaryDir shared;
    QProcess* window = start(shared, {});
    QVERIFY(painted(window));
    QProcess* second = start(shared, {"--frames", "3-7", "--node", "Write2", "--", "x.nk"});
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(window->state(), QProcess::Running);
    QCOMPARE(end_and_read_rows(window, shared),
             (QList<TaskRecord>{{script, "3", "7", QStringLiteral("Write2")}}));
#else
    QSKIP("the window is ended with SIGTERM");
#endif
}

void TestSecondStart::bad_command_line_is_refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    QTest::newRow("range backwards")
        << QStringList{"--frames", "7-3", "x.nk"} << QStringLiteral("起始帧 7 大于结束帧 3");
    QTest::newRow("unknown option")
        << QStringList{"--frame", "3", "x.nk"} << QStringLiteral("未知选项：--frame");
}

// A refused command line ends the start with status 2 and says why, before any window or
// hand-over: a window that is open gets nothing.
void TestSecondStart::bad_command_line_is_refused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QTemporaryDir data_home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data_home.path());
    QProcess start;
    start.setProcessEnvironment(env);
    start.start(QStringLiteral(MORVANE_BIN), arguments);
    QVERIFY(start.waitForFinished(20000));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 2);
    const QString err = QString::fromUtf8(start.readAllStandardError());
    QVERIFY2(err.contains(said) && err.contains(QStringLiteral("用法：morvane")), qPrintable(err));
    QVERIFY(!QFileInfo::exists(instance_lock_path(program_data_dir_under(data_home.path()))));
}

MORVANE_TEST_MAIN(TestSecondStart, QCoreApplication)
#include "test_second_start.moc"
