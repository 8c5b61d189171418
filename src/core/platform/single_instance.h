#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace morvane {

// The local server name for one user data folder: a hash of the folder's canonical path and
// the user, in the user's private runtime folder where there is one.
QString instance_server_name(const QString& data_dir);

// Keeps to one running window per user data folder. start() either hands the paths to the
// window already running for the folder, or makes this process the one that receives them
// (paths_received) from later starts.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,    // this process listens; later starts hand their paths to it
        HandedOver, // a running process took the paths: this one should exit
        Alone,      // neither: the name could not be taken, so run without listening
    };

    // The largest message a running process reads; larger ones are dropped.
    static constexpr qint64 MAX_MESSAGE_BYTES = 1 << 20;

    explicit SingleInstance(const QString& data_dir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `paths` (absolute; may be empty, which only brings the window to the front) to
    // the running process, waiting at most answer_timeout_ms for its answer; when nobody
    // answers in time, takes the name over. Call once; runs a local event loop while waiting.
    Role start(const QStringList& paths);

    QString server_name() const { return name_; }

    // How long a second start waits for the running process to confirm; tests shorten it.
    int answer_timeout_ms = 3000;
    // How long the running process gives one connection to send its whole message.
    int read_timeout_ms = 3000;

Q_SIGNALS:
    // Paths handed over by a later start, in its order.
    void paths_received(const QStringList& paths);

private:
    enum class Answer { Nobody, Confirmed, Silent };
    Answer hand_over(const QByteArray& message);
    bool listen();
    void on_new_connection();
    void on_ready_read(QLocalSocket* socket);

    QString name_;
    QLocalServer* server_ = nullptr;
};

// The message a start sends: a 4-byte big-endian length and the paths as a UTF-8 JSON array;
// paths beyond MAX_MESSAGE_BYTES are left out.
QByteArray encode_instance_message(const QStringList& paths);

} // namespace morvane
