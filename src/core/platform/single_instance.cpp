#include "core/platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

namespace morvane {

namespace {

constexpr char ACK = 'K';
constexpr qint64 HEADER_BYTES = 4;
// Unix socket paths longer than this do not fit into sockaddr_un on every system.
constexpr qsizetype MAX_SOCKET_PATH = 100;

QString user_name() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? QDir::homePath() : user;
}

} // namespace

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
#if !defined(Q_OS_WIN)
    // The user's own runtime folder (mode 0700): nobody else can put a socket of that name
    // in the way or listen on it; the shared temporary folder is the fallback.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        const QString path = QDir(runtime).filePath(name);
        if (QFile::encodeName(path).size() <= MAX_SOCKET_PATH)
            return path;
    }
#endif
    return name;
}

QByteArray encode_instance_message(const QStringList& paths) {
    QJsonArray array;
    qint64 size = 2;
    for (const QString& p : paths) {
        // The JSON form can be up to six bytes per UTF-16 unit (\uXXXX), plus quotes and a comma.
        const qint64 worst = qint64(p.size()) * 6 + 3;
        if (HEADER_BYTES + size + worst > SingleInstance::MAX_MESSAGE_BYTES)
            break;
        size += worst;
        array.append(p);
    }
    const QByteArray body = QJsonDocument(array).toJson(QJsonDocument::Compact);
    QByteArray message(HEADER_BYTES, '\0');
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

SingleInstance::SingleInstance(const QString& data_dir, QObject* parent)
    : QObject(parent), name_(instance_server_name(data_dir)) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::start(const QStringList& paths) {
    const QByteArray message = encode_instance_message(paths);
    Answer answer = hand_over(message);
    if (answer == Answer::Confirmed)
        return Role::HandedOver;
    if (listen())
        return Role::Primary;
    // The name is taken: by a start that began listening a moment ago (ask it), or by a
    // socket file that outlived its process, or by a process that does not answer.
    if (answer == Answer::Nobody) {
        answer = hand_over(message);
        if (answer == Answer::Confirmed)
            return Role::HandedOver;
    }
    QLocalServer::removeServer(name_);
    return listen() ? Role::Primary : Role::Alone;
}

SingleInstance::Answer SingleInstance::hand_over(const QByteArray& message) {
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
    deadline.start(answer_timeout_ms);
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
    const QJsonDocument doc = QJsonDocument::fromJson(socket->read(length));
    if (!doc.isArray()) {
        socket->abort();
        return;
    }
    QStringList paths;
    for (const QJsonValue& v : doc.array()) {
        if (v.isString())
            paths.append(v.toString());
    }
    // Answer before the window works on the paths, which may take longer than the other
    // start waits.
    socket->write(QByteArray(1, ACK));
    socket->flush();
    socket->disconnectFromServer();
    QMetaObject::invokeMethod(
        this, [this, paths] { Q_EMIT paths_received(paths); }, Qt::QueuedConnection);
}

} // namespace morvane
