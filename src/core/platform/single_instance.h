#pragma once

#include "core/platform/handover.h"
#include "core/platform/native/single_instance.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace morvane {

enum class SocketFolderVerdict {
    Use,    // the user's own folder that nobody else can write
    Create, // missing: create it with mode 0700, then judge it again
    Refuse, // someone else's, writable by others, a link or not a folder
};

// Whether a folder may hold the socket of the user `uid`.
SocketFolderVerdict judge_socket_folder(const SocketFolderFacts& facts, uint uid);

// The local server name for one user data folder: a hash of the folder's canonical path and
// the user. Off Windows it is a path in a folder only the user can write (the runtime folder,
// or a private one under the temporary folder); empty when there is no such folder.
QString instance_server_name(const QString& data_dir);

// The lock file that a window holds on its data folder for as long as it lives.
QString instance_lock_path(const QString& data_dir);

// Keeps to one running window per user data folder. start() either hands the paths (with a
// frame range and node) to the window already running for the folder, or takes the folder's
// lock and makes this process the one that receives them (handover_received) from later starts. A
// live owner of the lock that does not answer is never passed by: start() then says Blocked.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,    // this process holds the folder and listens; later starts hand over to it
        HandedOver, // a running process took the paths: this one should exit
        Alone,      // this process holds the folder (or it cannot be locked) but cannot listen
        Blocked,    // another live process holds the folder and does not answer
    };

    // The largest message a running process reads; larger ones are dropped.
    static constexpr qint64 MAX_MESSAGE_BYTES = 1 << 20;

    explicit SingleInstance(const QString& data_dir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands the paths (absolute; may be empty, which only brings the window to the front) with
    // their range and node to the running process, waiting at most answer_timeout_ms for its
    // answer; takes the folder's lock and the name over when the lock's owner is gone (a crash).
    // Runs a local event loop while waiting. After Blocked it may be called again (to wait again).
    Role start(const Handover& handover);

    // After Blocked: the process that holds the folder (0 when unknown).
    qint64 owner_pid() const { return owner_pid_; }
    // After Blocked: ends the owner shown by owner_pid() (a kill, as it does not answer) when
    // the lock still names that process on this host, and waits for it to go. False when the
    // lock names another process or host, or the process could not be ended.
    bool end_owner();

    QString server_name() const { return name_; }

    // How long a second start waits for the running process to confirm; tests shorten it.
    int answer_timeout_ms = 3000;
    // How long the running process gives one connection to send its whole message.
    int read_timeout_ms = 3000;
    // The user id that the other end of a connection must have: -1 for this process's own
    // user; tests set another to play a foreign peer (on Windows any id does that).
    qint64 peer_uid = -1;

Q_SIGNALS:
    // What a later start handed over, its paths in its order; checked as decode_instance_message
    // checks it.
    void handover_received(const morvane::Handover& handover);

private:
    enum class Answer { Nobody, Confirmed, Silent, Foreign };
    Answer hand_over(const QByteArray& message, int timeout_ms);
    bool take_lock();
    bool listen();
    bool peer_is_user(const QLocalSocket& socket, bool listening) const;
    void on_new_connection();
    void on_ready_read(QLocalSocket* socket);

    QString name_;
    QLockFile lock_;
    bool folder_claimed_ = false; // holds the lock, or the folder cannot take one
    qint64 owner_pid_ = 0;
    QLocalServer* server_ = nullptr;
};

// The message a start sends: a 4-byte big-endian length and a UTF-8 JSON body, paths beyond
// MAX_MESSAGE_BYTES left out. Without a range or node the body is the array of paths (the form
// every window reads); else an object {"paths": [...], "frames": [first, last], "node": "..."},
// with "frames" and "node" only when given.
QByteArray encode_instance_message(const Handover& handover);

// The hand-over in a received body (after the length), either form; nothing when it is not
// one: too long, not JSON, a path that is not a string, a range that is not two whole numbers
// in order, or a node that valid_node_name refuses. Unknown keys of the object are ignored.
std::optional<Handover> decode_instance_message(const QByteArray& body);

} // namespace morvane
