#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace morvane::test {

// A small HTTP server on 127.0.0.1 that answers each path with a canned reply, so that the
// version check runs against a real socket without leaving the machine.
class FakeUpdateServer : public QObject {
    Q_OBJECT
public:
    // One canned answer; `stall` sends `body` (possibly nothing) and then never finishes.
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray location;
        bool stall = false;
        // Sent as the Content-Length in place of the body's size; the reply then stalls.
        qint64 announced_length = -1;
        // A chunked body that never ends: `body` again and again until the client leaves.
        bool endless = false;
    };

    // A request as it arrived: the request target and the header lines, names lower-cased.
    struct Request {
        QByteArray target;
        QHash<QByteArray, QByteArray> headers;
    };

    explicit FakeUpdateServer(QObject* parent = nullptr);

    bool listen();
    QByteArray url(const QByteArray& path) const;
    void set_reply(const QByteArray& path, const Reply& reply);

    QList<Request> requests;
    // Body bytes handed to the socket for endless replies, over all requests.
    qint64 streamed = 0;

    // The replies the tests use, by path.
    static Reply json(const QByteArray& body, int status = 200);

Q_SIGNALS:
    void request_received();

private:
    void on_new_connection();
    void on_ready_read(QTcpSocket* socket);
    void stream_more(QTcpSocket* socket, const QByteArray& chunk);

    QTcpServer server_;
    QHash<QByteArray, Reply> replies_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

// Installs the usual set of replies: /newer, /newer_no_link, /same, /status_case, /array,
// /string, /invalid, /bad_utf8, /not_found, /server_error, /stall, /stall_body, /redirect,
// /redirect_file, /huge_length (announces 3 GB), /endless (chunked, never ends).
void install_standard_replies(FakeUpdateServer& server);

} // namespace morvane::test
