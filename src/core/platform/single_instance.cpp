#include "core/platform/single_instance.h"

#include "core/platform/native/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QtEndian>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

constexpr char ACK = 'K';
constexpr qint64 HEADER_BYTES = 4;
// Unix socket paths longer than this do not fit into sockaddr_un on every system.
constexpr qsizetype MAX_SOCKET_PATH = 100;
// How long an ended owner may take to go away.
constexpr int END_WAIT_MS = 10000;

QString user_name() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? QDir::homePath() : user;
}

// Runs the event loop (so that a listener in this thread keeps serving) for `ms`.
void pause_ms(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// The first folder that only this user can write, among the runtime folder and a private
// folder of the user's under the temporary folder (created when missing), with room for a
// socket name of `name_size` bytes; empty when there is none.
QString private_socket_folder(qsizetype name_size) {
    const uint uid = native::effective_user_id();
    QStringList candidates;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        candidates.append(runtime);
    candidates.append(
        QDir(QDir::tempPath()).filePath(QStringLiteral("morvane-") + QString::number(uid)));
    for (const QString& folder : candidates) {
        if (QFile::encodeName(folder).size() + 1 + name_size > MAX_SOCKET_PATH)
            continue;
        const QByteArray path = QFile::encodeName(folder);
        SocketFolderVerdict verdict =
            judge_socket_folder(native::socket_folder_facts(path.constData()), uid);
        if (verdict == SocketFolderVerdict::Create) {
            // Someone may make it first: whatever is there afterwards is judged again.
            native::make_private_folder(path.constData());
            verdict = judge_socket_folder(native::socket_folder_facts(path.constData()), uid);
        }
        if (verdict == SocketFolderVerdict::Use)
            return folder;
    }
    return {};
}

} // namespace

SocketFolderVerdict judge_socket_folder(const SocketFolderFacts& facts, uint uid) {
    if (!facts.exists)
        return SocketFolderVerdict::Create;
    if (facts.is_symlink || !facts.is_dir || facts.owner != uid || (facts.mode & 022) != 0)
        return SocketFolderVerdict::Refuse;
    return SocketFolderVerdict::Use;
}

QString instance_lock_path(const QString& data_dir) {
    return QDir(data_dir).filePath(QStringLiteral("window.lock"));
}

QString instance_server_name(const QString& data_dir) {
    const QFileInfo info(data_dir);
    QString folder = info.canonicalFilePath();
    if (folder.isEmpty())
        folder = info.absoluteFilePath();
    const QByteArray key = (folder + u'\n' + user_name()).toUtf8();
    const QString name =
        QStringLiteral("morvane-") +
        QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
    if (!native::server_names_are_paths())
        return name;
    // Only in a folder of the user's that nobody else can write: there nobody else can put
    // a socket of that name in the way or listen on it. Never the shared temporary folder.
    const QString socket_folder = private_socket_folder(QFile::encodeName(name).size());
    return socket_folder.isEmpty() ? QString() : QDir(socket_folder).filePath(name);
}

QByteArray encode_instance_message(const Handover& handover) {
    const bool plain = !handover.frames && handover.node.isEmpty();
    // Room for the object's keys, the range and the node (six bytes per UTF-16 unit at most).
    qint64 size = plain ? 2 : 64 + qint64(handover.node.size()) * 6;
    QJsonArray array;
    for (const QString& p : handover.paths) {
        // The JSON form can be up to six bytes per UTF-16 unit (\uXXXX), plus quotes and a comma.
        const qint64 worst = qint64(p.size()) * 6 + 3;
        if (HEADER_BYTES + size + worst > SingleInstance::MAX_MESSAGE_BYTES)
            break;
        size += worst;
        array.append(p);
    }
    QJsonDocument doc(array);
    if (!plain) {
        // The array alone is what every window reads; a range or a node needs the object.
        QJsonObject object{{QStringLiteral("paths"), array}};
        if (handover.frames)
            object.insert(QStringLiteral("frames"),
                          QJsonArray{handover.frames->first, handover.frames->last});
        if (!handover.node.isEmpty())
            object.insert(QStringLiteral("node"), handover.node);
        doc = QJsonDocument(object);
    }
    const QByteArray body = doc.toJson(QJsonDocument::Compact);
    QByteArray message(HEADER_BYTES, '\0');
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

namespace {

// A whole frame number within int, as JSON gives it (a double).
std::optional<int> json_frame(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()) ||
        d != std::floor(d))
        return std::nullopt;
    return int(d);
}

} // namespace

std::optional<Handover> decode_instance_message(const QByteArray& body) {
    if (body.size() > SingleInstance::MAX_MESSAGE_BYTES)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    Handover handover;
    if (doc.isArray()) {
        // The form every start has always sent: the paths alone.
        for (const QJsonValue& v : doc.array()) {
            if (v.isString())
                handover.paths.append(v.toString());
        }
        return handover;
    }
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue paths = object.value(QStringLiteral("paths"));
    if (!paths.isArray())
        return std::nullopt;
    for (const QJsonValue& v : paths.toArray()) {
        if (!v.isString())
            return std::nullopt;
        handover.paths.append(v.toString());
    }
    const QJsonValue frames = object.value(QStringLiteral("frames"));
    if (!frames.isUndefined()) {
        const QJsonArray pair = frames.toArray();
        if (!frames.isArray() || pair.size() != 2)
            return std::nullopt;
        const std::optional<int> first = json_frame(pair.at(0));
        const std::optional<int> last = json_frame(pair.at(1));
        if (!first || !last || *first > *last)
            return std::nullopt;
        handover.frames = FrameRange{*first, *last};
    }
    const QJsonValue node = object.value(QStringLiteral("node"));
    if (!node.isUndefined()) {
        if (!node.isString() || !valid_node_name(node.toString()))
            return std::nullopt;
        handover.node = node.toString();
    }
    return handover;
}

SingleInstance::SingleInstance(const QString& data_dir, QObject* parent)
    : QObject(parent), name_(instance_server_name(data_dir)), lock_(instance_lock_path(data_dir)) {
    // Stale only when its process is gone: a window may live for weeks.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock, so that it never removes the socket of a window that
    // took the folder over in between.
    delete server_;
    server_ = nullptr;
}

SingleInstance::Role SingleInstance::start(const Handover& handover) {
    owner_pid_ = 0;
    const QByteArray message = encode_instance_message(handover);
    const QDeadlineTimer deadline(answer_timeout_ms);
    for (;;) {
        if (!name_.isEmpty() && !folder_claimed_) {
            const int left = int(qMax<qint64>(deadline.remainingTime(), 1));
            if (hand_over(message, left) == Answer::Confirmed)
                return Role::HandedOver;
        }
        if (take_lock()) {
            if (name_.isEmpty())
                return Role::Alone;
            if (listen())
                return Role::Primary;
            // This process holds the folder, so a socket of that name is left from a crash
            // (or is no window's).
            QLocalServer::removeServer(name_);
            return listen() ? Role::Primary : Role::Alone;
        }
        // The owner may be a start that has not begun listening yet: ask again shortly.
        if (deadline.hasExpired())
            break;
        pause_ms(int(qMin<qint64>(deadline.remainingTime(), 50)));
    }
    // A live process holds the folder and does not answer: never a second writer beside it.
    qint64 pid = 0;
    QString host;
    QString app;
    if (lock_.getLockInfo(&pid, &host, &app))
        owner_pid_ = pid;
    return Role::Blocked;
}

bool SingleInstance::take_lock() {
    if (folder_claimed_)
        return true;
    // A lock whose process is gone (checked by pid, program and host) is taken over.
    if (lock_.tryLock(0)) {
        folder_claimed_ = true;
        return true;
    }
    if (lock_.error() == QLockFile::LockFailedError)
        return false;
    // The folder cannot hold a lock file (it is not writable): nothing can be written there,
    // so run without the lock.
    folder_claimed_ = true;
    return true;
}

bool SingleInstance::end_owner() {
    const qint64 pid = owner_pid_;
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    const auto lock_names_owner = [this, pid] {
        qint64 named = 0;
        QString host;
        QString app;
        return lock_.getLockInfo(&named, &host, &app) && named == pid &&
               host == QSysInfo::machineHostName();
    };
    if (!lock_names_owner())
        return false;
    return native::end_process(pid, lock_names_owner, pause_ms, END_WAIT_MS);
}

bool SingleInstance::peer_is_user(const QLocalSocket& socket, bool listening) const {
    return native::peer_is_user(socket.socketDescriptor(), listening, peer_uid);
}

SingleInstance::Answer SingleInstance::hand_over(const QByteArray& message, int timeout_ms) {
    QLocalSocket socket;
    QEventLoop loop;
    bool connected = false;
    bool done = false;
    Answer answer = Answer::Nobody;
    const auto finish = [&](Answer a) {
        if (done)
            return;
        done = true;
        answer = a;
        loop.quit();
    };
    connect(&socket, &QLocalSocket::connected, &loop, [&] {
        connected = true;
        // Nothing goes to a listener that another user put there.
        if (!peer_is_user(socket, false))
            finish(Answer::Foreign);
        else
            socket.write(message);
    });
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        if (socket.read(1) == QByteArray(1, ACK))
            finish(Answer::Confirmed);
    });
    connect(&socket, &QLocalSocket::errorOccurred, &loop,
            [&] { finish(connected ? Answer::Silent : Answer::Nobody); });
    connect(&socket, &QLocalSocket::disconnected, &loop, [&] { finish(Answer::Silent); });
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop,
            [&] { finish(connected ? Answer::Silent : Answer::Nobody); });
    deadline.start(timeout_ms);
    socket.connectToServer(name_);
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    socket.disconnect(&loop);
    socket.abort();
    return answer;
}

bool SingleInstance::listen() {
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::on_new_connection);
    }
    return server_->listen(name_);
}

void SingleInstance::on_new_connection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        // Another user's connection is dropped before anything is read from it.
        if (!peer_is_user(*socket, true)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(HEADER_BYTES + MAX_MESSAGE_BYTES);
        // A start that never finishes its message is dropped.
        QTimer::singleShot(read_timeout_ms, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { on_ready_read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            on_ready_read(socket);
    }
}

void SingleInstance::on_ready_read(QLocalSocket* socket) {
    if (socket->property("morvane_done").toBool())
        return;
    if (socket->bytesAvailable() < HEADER_BYTES)
        return;
    const QByteArray header = socket->peek(HEADER_BYTES);
    const qint64 length = qFromBigEndian<quint32>(header.constData());
    if (length > MAX_MESSAGE_BYTES) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < HEADER_BYTES + length)
        return;
    socket->setProperty("morvane_done", true);
    socket->skip(HEADER_BYTES);
    const std::optional<Handover> handover = decode_instance_message(socket->read(length));
    if (!handover) {
        socket->abort();
        return;
    }
    // Answer before the window works on the paths, which may take longer than the other
    // start waits.
    socket->write(QByteArray(1, ACK));
    socket->flush();
    socket->disconnectFromServer();
    QMetaObject::invokeMethod(
        this, [this, h = *handover] { Q_EMIT handover_received(h); }, Qt::QueuedConnection);
}

} // namespace morvane
