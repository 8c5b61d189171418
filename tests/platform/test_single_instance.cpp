// One running process per user data folder: hand-over, a hung or vanished first process,
// separate folders, what the listening side accepts, where the socket may live, who may be
// at the other end, and the lock that a window holds on its folder.
#include "common/test_env.h"
#include "core/platform/command_line.h"
#include "core/platform/handover.h"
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
#include "common/lock_holder.h"

#include <cstring>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace morvane;

namespace {

// Sets (or with a null value unsets) an environment variable for one scope.
class EnvOverride {
public:
    EnvOverride(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvOverride() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

#if defined(Q_OS_UNIX)
// The user another user's processes run as in these tests.
constexpr uid_t OTHER_UID = 65534;

// Reads one byte from `fd`, waiting at most `ms`; 0 when none came.
char read_byte(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, ms) == 1 && ::read(fd, &c, 1) == 1)
        return c;
    return 0;
}

// Makes `tmp` a shared temporary folder (mode 1777) in which the runtime folder that Qt falls
// back to without XDG_RUNTIME_DIR belongs to another user, so that there is no runtime folder.
bool shared_tmp_without_runtime(const QString& tmp) {
    const passwd* user = ::getpwuid(::geteuid());
    if (!user || !QDir().mkpath(tmp) || ::chmod(QFile::encodeName(tmp).constData(), 01777) != 0)
        return false;
    const QByteArray runtime = QFile::encodeName(tmp) + "/runtime-" + QByteArray(user->pw_name);
    return ::mkdir(runtime.constData(), 0700) == 0 &&
           ::chown(runtime.constData(), OTHER_UID, OTHER_UID) == 0;
}

// Becomes another user, for good (only ever in a forked child).
bool become_other_user() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(OTHER_UID) == 0 && ::setuid(OTHER_UID) == 0;
}

// A child process of another user that listens on `path` and answers every start with the
// acknowledgement. With `bound` >= 0 the socket was bound by this process and the child only
// listens on it (it is then the other user's listener in this user's folder); otherwise the
// child binds `path` itself. Writes 'R' (listening) or 'N' (could not) to `report`, then the
// number of bytes a start sent it.
pid_t fork_foreign_listener(const QString& path, int bound, int report) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    int fd = bound;
    bool ok = become_other_user();
    if (ok && fd < 0) {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        memcpy(addr.sun_path, name.constData(), size_t(qMin<qsizetype>(name.size(), 100)));
        ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ok = ok && ::listen(fd, 8) == 0;
    const char state = ok ? 'R' : 'N';
    (void)!::write(report, &state, 1);
    if (!ok)
        ::_exit(0);
    unsigned char received = 0;
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 10000) == 1) {
        const int conn = ::accept(fd, nullptr, nullptr);
        char buffer[4096];
        pollfd in{conn, POLLIN, 0};
        while (::poll(&in, 1, 1000) == 1) {
            const ssize_t n = ::read(conn, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received = static_cast<unsigned char>(qMin<ssize_t>(received + n, 255));
            (void)!::write(conn, "K", 1);
        }
    }
    (void)!::write(report, &received, 1);
    ::_exit(0);
}
#endif

// The paths of the `i`th hand-over a spy on handover_received caught.
QStringList paths_of(const QSignalSpy& spy, qsizetype i) {
    return spy.at(i).at(0).value<Handover>().paths;
}

// The body of an encoded message, after its length, checked against that length.
QByteArray body_of(const QByteArray& message) {
    if (message.size() < 4 || qFromBigEndian<quint32>(message.constData()) != message.size() - 4)
        return QByteArray("length does not match");
    return message.mid(4);
}

// "first-last", or empty when there is no range.
QString frames_text(const std::optional<FrameRange>& frames) {
    return frames ? QStringLiteral("%1-%2").arg(frames->first).arg(frames->last) : QString();
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void second_start_hands_over();
    void hung_first_start_is_passed_by();
    void stale_socket_file_is_replaced();
    void folders_stay_apart();
    void hostile_messages_data();
    void hostile_messages();
    void socket_folder_rule_data();
    void socket_folder_rule();
    void socket_folder_choice_data();
    void socket_folder_choice();
    void foreign_listener_gets_nothing_data();
    void foreign_listener_gets_nothing();
    void hung_owner_is_never_passed_by();
    void crashed_owner_lock_is_taken_over();
    void owner_on_another_host_is_not_ended();
    void command_line_paths_data();
    void command_line_paths();
    void window_arguments_data();
    void window_arguments();
    void message_forms_data();
    void message_forms();
    void message_size_stays_bounded();
};

void TestSingleInstance::second_start_hands_over() {
    QTemporaryDir data;
    SingleInstance first(data.path());
    QCOMPARE(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy received(&first, &SingleInstance::handover_received);

    const QStringList paths{QStringLiteral("/shots/a 镜头.nk"), QStringLiteral("/shots/folder")};
    SingleInstance second(data.path());
    QCOMPARE(second.server_name(), first.server_name());
    QCOMPARE(second.start(paths), SingleInstance::Role::HandedOver);
    // Both ends share this thread here, so the paths may arrive while start() waits.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
    QCOMPARE(paths_of(received, 0), paths);

    // A start without arguments still reaches the window (to bring it to the front).
    SingleInstance third(data.path());
    QCOMPARE(third.start({}), SingleInstance::Role::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 5000);
    QCOMPARE(paths_of(received, 1), QStringList());

    // A range and a node come along with their paths.
    Handover sent{QStringLiteral("/shots/b.nk")};
    sent.frames = FrameRange{-5, 12};
    sent.node = QStringLiteral("Group1.Write2");
    SingleInstance fourth(data.path());
    QCOMPARE(fourth.start(sent), SingleInstance::Role::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 3, 5000);
    QCOMPARE(received.at(2).at(0).value<Handover>(), sent);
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
    QSignalSpy received(&second, &SingleInstance::handover_received);
    SingleInstance third(data.path());
    QCOMPARE(third.start({QStringLiteral("/b.nk")}), SingleInstance::Role::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
    QCOMPARE(paths_of(received, 0), QStringList{"/b.nk"});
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
    QSignalSpy received(&start, &SingleInstance::handover_received);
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
    QSignalSpy received(&a, &SingleInstance::handover_received);
    QCOMPARE(a.start({}), SingleInstance::Role::Primary);
    QCOMPARE(b.start({QStringLiteral("/x.nk")}), SingleInstance::Role::Primary);
    QCoreApplication::processEvents();
    QCOMPARE(received.size(), 0);
    // The same folder by another spelling is the same folder.
    QCOMPARE(instance_server_name(one.path() + QStringLiteral("/sub/..")), a.server_name());
}

void TestSingleInstance::hostile_messages_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("foreign_peer");
    QByteArray header(4, '\0');
    qToBigEndian(quint32(SingleInstance::MAX_MESSAGE_BYTES + 1), header.data());
    QTest::newRow("length over the limit") << header + QByteArray(64 * 1024, '[') << false;
    qToBigEndian(quint32(5), header.data());
    QTest::newRow("not a JSON array") << header + QByteArray("{\"a\"}") << false;
    qToBigEndian(quint32(1000), header.data());
    QTest::newRow("never finished") << header + QByteArray("[\"/a.nk\"") << false;
    QTest::newRow("silent") << QByteArray() << false;
    const auto framed = [](const QByteArray& body) {
        QByteArray h(4, '\0');
        qToBigEndian(quint32(body.size()), h.data());
        return h + body;
    };
    QTest::newRow("object with a reversed range")
        << framed(R"({"paths":["/a.nk"],"frames":[9,2]})") << false;
    QTest::newRow("object with a node of control characters")
        << framed("{\"paths\":[\"/a.nk\"],\"node\":\"W\\u001b[2J\"}") << false;
    QTest::newRow("honest message from another user")
        << encode_instance_message({QStringLiteral("/a.nk")}) << true;
}

void TestSingleInstance::hostile_messages() {
    QFETCH(QByteArray, message);
    QFETCH(bool, foreign_peer);
    QTemporaryDir data;
    SingleInstance primary(data.path());
    primary.read_timeout_ms = 300;
    QCOMPARE(primary.start({}), SingleInstance::Role::Primary);
    QSignalSpy received(&primary, &SingleInstance::handover_received);
    // The listener plays a process of another user, to which this process is a stranger.
    if (foreign_peer)
        primary.peer_uid = 123456789; // no user of this machine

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
    primary.peer_uid = -1;
    SingleInstance second(data.path());
    QCOMPARE(second.start({QStringLiteral("/a.nk")}), SingleInstance::Role::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
}

void TestSingleInstance::socket_folder_rule_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("is_symlink");
    QTest::addColumn<bool>("is_dir");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<int>("verdict");
    const int use = int(SocketFolderVerdict::Use);
    const int create = int(SocketFolderVerdict::Create);
    const int refuse = int(SocketFolderVerdict::Refuse);
    // The user is 1000.
    QTest::newRow("own private folder") << true << false << true << 1000u << 0700u << use;
    QTest::newRow("own folder others may read") << true << false << true << 1000u << 0755u << use;
    QTest::newRow("missing") << false << false << false << 0u << 0u << create;
    QTest::newRow("another user's") << true << false << true << 1001u << 0700u << refuse;
    QTest::newRow("root's") << true << false << true << 0u << 0700u << refuse;
    QTest::newRow("group may write") << true << false << true << 1000u << 0770u << refuse;
    QTest::newRow("others may write") << true << false << true << 1000u << 0702u << refuse;
    QTest::newRow("shared like /tmp") << true << false << true << 1000u << 01777u << refuse;
    QTest::newRow("link to an own folder") << true << true << false << 1000u << 0777u << refuse;
    QTest::newRow("a file") << true << false << false << 1000u << 0600u << refuse;
    QTest::newRow("cannot be looked at") << true << false << false << 0u << 0u << refuse;
}

void TestSingleInstance::socket_folder_rule() {
    QFETCH(bool, exists);
    QFETCH(bool, is_symlink);
    QFETCH(bool, is_dir);
    QFETCH(uint, owner);
    QFETCH(uint, mode);
    QFETCH(int, verdict);
    QCOMPARE(int(judge_socket_folder({exists, is_symlink, is_dir, owner, mode}, 1000)), verdict);
}

void TestSingleInstance::socket_folder_choice_data() {
    QTest::addColumn<QString>("private_folder"); // how the private temporary folder is found
    QTest::addColumn<bool>("usable");
    QTest::newRow("missing: made private") << QStringLiteral("missing") << true;
    QTest::newRow("already the user's") << QStringLiteral("own") << true;
    QTest::newRow("another user's") << QStringLiteral("foreign") << false;
    QTest::newRow("writable by others") << QStringLiteral("open") << false;
    QTest::newRow("a link to a folder of the user's") << QStringLiteral("link") << false;
}

// There is no runtime folder (the one Qt falls back to belongs to another user): the socket goes
// into a private folder under the temporary folder, never into the shared folder itself.
void TestSingleInstance::socket_folder_choice() {
#if defined(Q_OS_UNIX)
    QFETCH(QString, private_folder);
    QFETCH(bool, usable);
    if (::geteuid() != 0)
        QSKIP("making folders of another user needs root");
    QTemporaryDir root;
    const QString tmp = root.filePath("tmp");
    QVERIFY(shared_tmp_without_runtime(tmp));
    const QString mine = tmp + QStringLiteral("/morvane-") + QString::number(::geteuid());
    const QByteArray mine_native = QFile::encodeName(mine);
    if (private_folder == "own") {
        QCOMPARE(::mkdir(mine_native.constData(), 0700), 0);
    } else if (private_folder == "foreign") {
        QCOMPARE(::mkdir(mine_native.constData(), 0700), 0);
        QCOMPARE(::chown(mine_native.constData(), OTHER_UID, OTHER_UID), 0);
    } else if (private_folder == "open") {
        QCOMPARE(::mkdir(mine_native.constData(), 0700), 0);
        QCOMPARE(::chmod(mine_native.constData(), 0777), 0);
    } else if (private_folder == "link") {
        const QString target = root.filePath("elsewhere");
        QCOMPARE(::mkdir(QFile::encodeName(target).constData(), 0700), 0);
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), mine_native.constData()), 0);
    }

    const EnvOverride xdg("XDG_RUNTIME_DIR", QByteArray());
    const EnvOverride tmpdir("TMPDIR", QFile::encodeName(tmp));
    QTemporaryDir data;
    const QString name = instance_server_name(data.path());
    SingleInstance start(data.path());
    if (!usable) {
        // No socket at all: this start runs alone (holding its folder) rather than in the open.
        QVERIFY2(name.isEmpty(), qPrintable(name));
        QCOMPARE(start.start({}), SingleInstance::Role::Alone);
        return;
    }
    QCOMPARE(QFileInfo(name).absolutePath(), mine);
    struct stat st {};
    QCOMPARE(::lstat(mine_native.constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    QCOMPARE(start.start({}), SingleInstance::Role::Primary);
#else
    QSKIP("socket folders are a Unix matter");
#endif
}

void TestSingleInstance::foreign_listener_gets_nothing_data() {
    QTest::addColumn<bool>("bound_here");
    // Another user took the runtime folder's place and waits for the socket in the shared
    // temporary folder.
    QTest::newRow("squatter in the shared folder") << false;
    // Another user's process listens on a socket of this name (as root could place it).
    QTest::newRow("listener of another user") << true;
}

void TestSingleInstance::foreign_listener_gets_nothing() {
#if defined(Q_OS_UNIX)
    QFETCH(bool, bound_here);
    if (::geteuid() != 0)
        QSKIP("playing another user needs root");
    QTemporaryDir root;
    const QString tmp = root.filePath("tmp");
    QVERIFY(shared_tmp_without_runtime(tmp));
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const EnvOverride xdg("XDG_RUNTIME_DIR", QByteArray());
    const EnvOverride tmpdir("TMPDIR", QFile::encodeName(tmp));

    QTemporaryDir data;
    const QString name = instance_server_name(data.path());
    QVERIFY(!name.isEmpty());
    int bound = -1;
    if (bound_here) {
        bound = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(name);
        memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(bound, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    int report[2];
    QCOMPARE(::pipe(report), 0);
    // Where a local socket looks for the name (a bare name is in the temporary folder).
    const QString where = QDir::isAbsolutePath(name) ? name : QDir(tmp).filePath(name);
    const pid_t child = fork_foreign_listener(where, bound, report[1]);
    QVERIFY(child > 0);
    ::close(report[1]);
    if (bound >= 0)
        ::close(bound);
    const char state = read_byte(report[0], 10000);
    QVERIFY(state == 'R' || state == 'N');
    // The squatter cannot even get at the name.
    if (!bound_here)
        QCOMPARE(state, 'N');

    SingleInstance start(data.path());
    start.answer_timeout_ms = 1000;
    QCOMPARE(start.start({QStringLiteral("/secret/shot.nk")}), SingleInstance::Role::Primary);
    if (state == 'R') {
        const char received = read_byte(report[0], 15000);
        QCOMPARE(int(static_cast<unsigned char>(received)), 0);
    }
    ::close(report[0]);
    int status = 0;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);

    // The name is this user's own now.
    QSignalSpy received(&start, &SingleInstance::handover_received);
    SingleInstance next(data.path());
    QCOMPARE(next.start({QStringLiteral("/c.nk")}), SingleInstance::Role::HandedOver);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
#else
    QSKIP("Unix users are a Unix matter");
#endif
}

// A window that is alive but does not answer (stopped) keeps its folder: a later start waits,
// says Blocked with the window's pid, and takes neither the lock nor the socket, however often
// it asks; only ending that window lets it in.
void TestSingleInstance::hung_owner_is_never_passed_by() {
#if defined(Q_OS_UNIX)
    QTemporaryDir data;
    test::LockHolder owner;
    QVERIFY(owner.start(data.path(), false));
    QCOMPARE(::kill(owner.pid(), SIGSTOP), 0);

    SingleInstance second(data.path());
    second.answer_timeout_ms = 400;
    QElapsedTimer clock;
    clock.start();
    for (int attempt = 0; attempt < 2; ++attempt) {
        QCOMPARE(second.start({QStringLiteral("/a.nk")}), SingleInstance::Role::Blocked);
        QCOMPARE(second.owner_pid(), qint64(owner.pid()));
        QVERIFY(!QFileInfo::exists(second.server_name()));
    }
    QVERIFY(clock.elapsed() >= 700);
    QVERIFY(!owner.ended());

    QVERIFY(second.end_owner());
    owner.wait_ended();
    QVERIFY(owner.killed());
    QCOMPARE(second.start({QStringLiteral("/a.nk")}), SingleInstance::Role::Primary);
    qint64 pid = 0;
    QString host;
    QString app;
    QVERIFY(QLockFile(instance_lock_path(data.path())).getLockInfo(&pid, &host, &app));
    QCOMPARE(pid, QCoreApplication::applicationPid());
#else
    QSKIP("the stopped owner is played with POSIX signals");
#endif
}

// A window that crashed left its lock and its socket behind: the next start takes both at once.
void TestSingleInstance::crashed_owner_lock_is_taken_over() {
#if defined(Q_OS_UNIX)
    QTemporaryDir data;
    {
        test::LockHolder crashed;
        QVERIFY(crashed.start(data.path(), true));
        crashed.wait_ended();
    }
    QVERIFY(QFileInfo::exists(instance_lock_path(data.path())));
    SingleInstance start(data.path());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(start.start({}), SingleInstance::Role::Primary);
    QVERIFY(clock.elapsed() < 2000);
#else
    QSKIP("the crashed owner is played with fork");
#endif
}

// A lock that names a process on another host (a data folder on a shared disk) is never
// taken for stale and its pid is never ended here.
void TestSingleInstance::owner_on_another_host_is_not_ended() {
#if defined(Q_OS_UNIX)
    QTemporaryDir data;
    test::LockHolder bystander; // a live process of this host whose pid the lock names
    QTemporaryDir elsewhere;
    QVERIFY(bystander.start(elsewhere.path(), false));
    QFile lock(instance_lock_path(data.path()));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(bystander.pid()) + "\ntest_single_instance\nanother-host\n");
    lock.close();

    SingleInstance start(data.path());
    start.answer_timeout_ms = 200;
    QCOMPARE(start.start({}), SingleInstance::Role::Blocked);
    QCOMPARE(start.owner_pid(), qint64(bystander.pid()));
    QVERIFY(!start.end_owner());
    QCOMPARE(::kill(bystander.pid(), 0), 0);
    QVERIFY(!bystander.ended());
#else
    QSKIP("the bystander is played with fork");
#endif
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

void TestSingleInstance::window_arguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("frames"); // "first-last", empty for none
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("error"); // a part of the refusal; empty when accepted
    const QString here = QStringLiteral("/work/here/");
    QTest::newRow("nothing") << QStringList() << QStringList() << ""
                             << ""
                             << "";
    QTest::newRow("scripts and a folder, as ever")
        << QStringList{"a.nk", "/s/b.nk", "shots/"}
        << QStringList{here + "a.nk", "/s/b.nk", here + "shots"} << ""
        << ""
        << "";
    QTest::newRow("range and node before --")
        << QStringList{"--frames", "3-7", "--node", "Write2", "--", "x.nk"}
        << QStringList{here + "x.nk"} << "3-7"
        << "Write2"
        << "";
    QTest::newRow("options written with =")
        << QStringList{"--frames=1001-1100", "--node=Group1.Write1", "x.nk"}
        << QStringList{here + "x.nk"} << "1001-1100"
        << "Group1.Write1"
        << "";
    QTest::newRow("one frame") << QStringList{"--frames", "12", "x.nk"}
                               << QStringList{here + "x.nk"} << "12-12"
                               << ""
                               << "";
    QTest::newRow("negative frames")
        << QStringList{"--frames", "-10--5", "x.nk"} << QStringList{here + "x.nk"} << "-10--5"
        << ""
        << "";
    QTest::newRow("after --, dashes are names")
        << QStringList{"--", "-odd.nk", "--frames"}
        << QStringList{here + "-odd.nk", here + "--frames"} << ""
        << ""
        << "";
    QTest::newRow("node keeps its spaces and dots")
        << QStringList{"--node", " Write 1.b ", "x.nk"} << QStringList{here + "x.nk"} << ""
        << " Write 1.b "
        << "";
    QTest::newRow("--frames without a value")
        << QStringList{"x.nk", "--frames"} << QStringList() << ""
        << ""
        << "--frames 缺少";
    QTest::newRow("--frames not a range")
        << QStringList{"--frames", "1-x", "x.nk"} << QStringList() << ""
        << ""
        << "1-x";
    QTest::newRow("--frames of fractions")
        << QStringList{"--frames", "1.5-3", "x.nk"} << QStringList() << ""
        << ""
        << "FIRST-LAST";
    QTest::newRow("--frames beyond int")
        << QStringList{"--frames", "1-99999999999", "x.nk"} << QStringList() << ""
        << ""
        << "FIRST-LAST";
    QTest::newRow("--frames backwards")
        << QStringList{"--frames", "7-3", "x.nk"} << QStringList() << ""
        << ""
        << "起始帧 7 大于结束帧 3";
    QTest::newRow("--node without a value") << QStringList{"x.nk", "--node"} << QStringList() << ""
                                            << ""
                                            << "--node 缺少";
    QTest::newRow("--node empty") << QStringList{"--node", "", "x.nk"} << QStringList() << ""
                                  << ""
                                  << "节点名为空";
    QTest::newRow("--node= empty") << QStringList{"--node=", "x.nk"} << QStringList() << ""
                                   << ""
                                   << "节点名为空";
    QTest::newRow("--node with a line break")
        << QStringList{"--node", "Write1\nWrite2", "x.nk"} << QStringList() << ""
        << ""
        << "节点名无效";
    QTest::newRow("--node too long")
        << QStringList{"--node", QString(MAX_NODE_NAME_CHARS + 1, u'W'), "x.nk"} << QStringList()
        << ""
        << ""
        << "节点名无效";
    QTest::newRow("unknown option") << QStringList{"--frame", "3-7", "x.nk"} << QStringList() << ""
                                    << ""
                                    << "未知选项：--frame";
    QTest::newRow("unknown short option") << QStringList{"x.nk", "-f"} << QStringList() << ""
                                          << ""
                                          << "未知选项：-f";
    QTest::newRow("option given twice")
        << QStringList{"--frames", "1-2", "--frames", "3-4", "x.nk"} << QStringList() << ""
        << ""
        << "只能给一次";
    QTest::newRow("range without a script") << QStringList{"--frames", "1-2"} << QStringList() << ""
                                            << ""
                                            << "至少一个脚本";
    QTest::newRow("node without a script")
        << QStringList{"--node", "Write1", "--", ""} << QStringList() << ""
        << ""
        << "至少一个脚本";
}

void TestSingleInstance::window_arguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
#if defined(Q_OS_WIN)
    QSKIP("the expected paths are POSIX ones");
#endif
    const WindowArguments got = parse_window_arguments(arguments, QStringLiteral("/work/here"));
    if (!error.isEmpty()) {
        QVERIFY2(got.error.contains(error), qPrintable(got.error));
        return;
    }
    QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
    QTEST(got.handover.paths, "paths");
    QTEST(frames_text(got.handover.frames), "frames");
    QTEST(got.handover.node, "node");
}

void TestSingleInstance::message_forms_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QString>("node");
    const QStringList a{QStringLiteral("/a.nk")};
    // What starts before this one sent, and what a start without options still sends.
    QTest::newRow("array of paths") << QByteArray(R"(["/a.nk","/b 镜头.nk"])") << true
                                    << QStringList{"/a.nk", QStringLiteral("/b 镜头.nk")} << ""
                                    << "";
    QTest::newRow("array: what is not a string is skipped")
        << QByteArray(R"(["/a.nk",5,null,["/x"]])") << true << a << ""
        << "";
    QTest::newRow("empty array") << QByteArray("[]") << true << QStringList() << ""
                                 << "";
    QTest::newRow("object with range and node")
        << QByteArray(R"({"paths":["/a.nk"],"frames":[3,7],"node":"Write2"})") << true << a << "3-7"
        << "Write2";
    QTest::newRow("object: unknown keys are ignored")
        << QByteArray(R"({"paths":["/a.nk"],"frames":[-4,-4],"later":{"x":1}})") << true << a
        << "-4--4"
        << "";

    const auto refused = [](const char* name, const QByteArray& body) {
        QTest::newRow(name) << body << false << QStringList() << ""
                            << "";
    };
    refused("not JSON", "[\"/a.nk\"");
    refused("trailing bytes", R"(["/a.nk"] x)");
    refused("a string", R"("/a.nk")");
    refused("object without paths", R"({"frames":[1,2]})");
    refused("paths not an array", R"({"paths":"/a.nk"})");
    refused("a path not a string", R"({"paths":["/a.nk",7]})");
    refused("frames not an array", R"({"paths":[],"frames":"1-2"})");
    refused("one frame", R"({"paths":[],"frames":[1]})");
    refused("three frames", R"({"paths":[],"frames":[1,2,3]})");
    refused("frames as text", R"({"paths":[],"frames":["1","2"]})");
    refused("fraction", R"({"paths":[],"frames":[1.5,2]})");
    refused("beyond int", R"({"paths":[],"frames":[1,3000000000]})");
    refused("huge", R"({"paths":[],"frames":[-1e300,1e300]})");
    refused("backwards", R"({"paths":[],"frames":[7,3]})");
    refused("node not a string", R"({"paths":[],"node":["W"]})");
    refused("node empty", R"({"paths":[],"node":""})");
    refused("node with a line break", R"({"paths":[],"node":"W\n1"})");
    refused("node too long",
            R"({"paths":[],"node":")" + QByteArray(MAX_NODE_NAME_CHARS + 1, 'W') + R"("})");
}

// Every body is read as the running window reads it; an accepted one also goes back through
// the encoder and comes out the same.
void TestSingleInstance::message_forms() {
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    const std::optional<Handover> got = decode_instance_message(body);
    QCOMPARE(got.has_value(), accepted);
    if (!got)
        return;
    QTEST(got->paths, "paths");
    QTEST(frames_text(got->frames), "frames");
    QTEST(got->node, "node");
    const QByteArray again = body_of(encode_instance_message(*got));
    QCOMPARE(decode_instance_message(again), got);
    // Without a range or node, the form that windows before these options read.
    QCOMPARE(again.startsWith('['), !got->frames && got->node.isEmpty());
}

// However long the paths, the message stays within what a window reads, with its range and node.
void TestSingleInstance::message_size_stays_bounded() {
    Handover many;
    for (int i = 0; i < 2000; ++i)
        many.paths.append(QStringLiteral("/shots/") + QString(200, QChar(0x955c)));
    many.frames = FrameRange{1, 2};
    many.node = QString(MAX_NODE_NAME_CHARS, QChar(0x955c));
    const QByteArray message = encode_instance_message(many);
    QVERIFY(message.size() - 4 <= SingleInstance::MAX_MESSAGE_BYTES);
    const std::optional<Handover> got = decode_instance_message(body_of(message));
    QVERIFY(got);
    QVERIFY(!got->paths.isEmpty() && got->paths.size() < many.paths.size());
    QCOMPARE(got->paths, many.paths.mid(0, got->paths.size()));
    QCOMPARE(got->frames, many.frames);
    QCOMPARE(got->node, many.node);
}

MORVANE_TEST_MAIN(TestSingleInstance, QCoreApplication)
#include "test_single_instance.moc"
