// One running process per user data folder: hand-over, a hung or vanished first process,
// separate folders, and what the listening side accepts.
#include "common/test_env.h"
#include "core/platform/command_line.h"
#include "core/platform/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace morvane;

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void second_start_hands_over();
    void hung_first_start_is_passed_by();
    void stale_socket_file_is_replaced();
    void folders_stay_apart();
    void hostile_messages_data();
    void hostile_messages();
    void command_line_paths_data();
    void command_line_paths();
};

void TestSingleInstance::second_start_hands_over() {
    QTemporaryDir data;
    SingleInstance first(data.path());
    QCOMPARE(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy received(&first, &SingleInstance::paths_received);

    const QStringList paths{QStringLiteral("/shots/a 镜头.nk"), QStringLiteral("/shots/folder")};
    SingleInstance second(data.path());
    QCOMPARE(second.server_name(), first.server_name());
    QCOMPARE(second.start(paths), SingleInstance::Role::HandedOver);
    // Both ends share this thread here, so the paths may arrive while start() waits.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
    QCOMPARE(received.at(0).at(0).toStringList(), paths);

    // A start without arguments still reaches the window (to bring it to the front).
    SingleInstance third(data.path());
    QCOMPARE(third.start({}), SingleInstance::Role::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 5000);
    QCOMPARE(received.at(1).at(0).toStringList(), QStringList());
}

void TestSingleInstance::hung_first_start_is_passed_by() {
    QTemporaryDir data;
    // Takes connections and never answers.
    QLocalServer hung;
    QVERIFY(hung.listen(instance_server_name(data.path())));

    SingleInstance second(data.path());
    second.answer_timeout_ms = 400;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(second.start({QStringLiteral("/a.nk")}), SingleInstance::Role::Primary);
    const qint64 waited = clock.elapsed();
    QVERIFY2(waited >= 350 && waited < 2500, qPrintable(QString::number(waited)));
    QVERIFY(hung.hasPendingConnections());

    // The name is now the second's: a further start reaches it.
    QSignalSpy received(&second, &SingleInstance::paths_received);
    SingleInstance third(data.path());
    QCOMPARE(third.start({QStringLiteral("/b.nk")}), SingleInstance::Role::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
    QCOMPARE(received.at(0).at(0).toStringList(), QStringList{"/b.nk"});
}

void TestSingleInstance::stale_socket_file_is_replaced() {
#if defined(Q_OS_UNIX)
    QTemporaryDir data;
    const QString name = instance_server_name(data.path());
    QVERIFY2(name.startsWith(u'/'), qPrintable(name));
    // A socket file left by a process that crashed: it exists, nobody listens on it.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(name);
        QVERIFY(size_t(path.size()) < sizeof addr.sun_path);
        memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    QVERIFY(QFileInfo::exists(name));

    SingleInstance start(data.path());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(start.start({}), SingleInstance::Role::Primary);
    QVERIFY(clock.elapsed() < 2000);
    QSignalSpy received(&start, &SingleInstance::paths_received);
    SingleInstance next(data.path());
    QCOMPARE(next.start({QStringLiteral("/c.nk")}), SingleInstance::Role::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
#else
    QSKIP("socket files are a Unix matter");
#endif
}

void TestSingleInstance::folders_stay_apart() {
    QTemporaryDir one;
    QTemporaryDir two;
    SingleInstance a(one.path());
    SingleInstance b(two.path());
    QVERIFY(a.server_name() != b.server_name());
    QSignalSpy received(&a, &SingleInstance::paths_received);
    QCOMPARE(a.start({}), SingleInstance::Role::Primary);
    QCOMPARE(b.start({QStringLiteral("/x.nk")}), SingleInstance::Role::Primary);
    QCoreApplication::processEvents();
    QCOMPARE(received.size(), 0);
    // The same folder by another spelling is the same folder.
    QCOMPARE(instance_server_name(one.path() + QStringLiteral("/sub/..")), a.server_name());
}

void TestSingleInstance::hostile_messages_data() {
    QTest::addColumn<QByteArray>("message");
    QByteArray header(4, '\0');
    qToBigEndian(quint32(SingleInstance::MAX_MESSAGE_BYTES + 1), header.data());
    QTest::newRow("length over the limit") << header + QByteArray(64 * 1024, '[');
    qToBigEndian(quint32(5), header.data());
    QTest::newRow("not a JSON array") << header + QByteArray("{\"a\"}");
    qToBigEndian(quint32(1000), header.data());
    QTest::newRow("never finished") << header + QByteArray("[\"/a.nk\"");
    QTest::newRow("silent") << QByteArray();
}

void TestSingleInstance::hostile_messages() {
    QFETCH(QByteArray, message);
    QTemporaryDir data;
    SingleInstance primary(data.path());
    primary.read_timeout_ms = 300;
    QCOMPARE(primary.start({}), SingleInstance::Role::Primary);
    QSignalSpy received(&primary, &SingleInstance::paths_received);

    QLocalSocket client;
    client.connectToServer(primary.server_name());
    QVERIFY(client.waitForConnected(2000));
    client.write(message);
    client.flush();
    QSignalSpy closed(&client, &QLocalSocket::disconnected);
    // Dropped without an answer: at once, or after the read time-out.
    QVERIFY(closed.wait(3000));
    QCOMPARE(client.bytesAvailable(), 0);
    QCOMPARE(received.size(), 0);

    // Still serving honest starts.
    SingleInstance second(data.path());
    QCOMPARE(second.start({QStringLiteral("/a.nk")}), SingleInstance::Role::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
}

void TestSingleInstance::command_line_paths_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("relative against the start's folder")
        << QStringList{"a.nk", "shots/../b.nk", "sub/"}
        << QStringList{"/work/here/a.nk", "/work/here/b.nk", "/work/here/sub"};
    QTest::newRow("absolute stays") << QStringList{"/s/x.nk"} << QStringList{"/s/x.nk"};
    QTest::newRow("file URL") << QStringList{"file:///s/%E9%95%9C.nk"}
                              << QStringList{QStringLiteral("/s/镜.nk")};
    QTest::newRow("empty skipped") << QStringList{"", "c.nk"} << QStringList{"/work/here/c.nk"};
    QTest::newRow("%1 in a name") << QStringList{"50%1off.nk"}
                                  << QStringList{"/work/here/50%1off.nk"};
}

void TestSingleInstance::command_line_paths() {
    QFETCH(QStringList, arguments);
#if defined(Q_OS_WIN)
    QSKIP("the expected paths are POSIX ones");
#endif
    QTEST(morvane::command_line_paths(arguments, QStringLiteral("/work/here")), "expected");
}

MORVANE_TEST_MAIN(TestSingleInstance, QCoreApplication)
#include "test_single_instance.moc"
