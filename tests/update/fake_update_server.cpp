/*
 * Serves canned HTTP replies over loopback so update checks meet real sockets. Each accepted
 * socket gets a buffer in pending_ that collects bytes until a full header block has arrived. That
 * block is parsed into a Request and appended to requests. The reply is then looked up by path
 * with the query removed, and its head and body are written back. listen must succeed before url
 * is useful, because the port is only known after binding. Endless replies are topped up from
 * bytesWritten through stream_more, and request_received fires once per answered request.
 */
#include "fake_update_server.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace morvane::test {

namespace {

// Covers the statuses the canned replies use; any other code still gets a reason phrase, the word
// "Status", so the status line stays well formed.
QByteArray reason_phrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

FakeUpdateServer::FakeUpdateServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &FakeUpdateServer::on_new_connection);
}

bool FakeUpdateServer::listen() {
    // Port 0 lets the system choose a free port, which url reads back through serverPort.
    return server_.listen(QHostAddress::LocalHost, 0);
}

QByteArray FakeUpdateServer::url(const QByteArray& path) const {
    return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()) + path;
}

void FakeUpdateServer::set_reply(const QByteArray& path, const Reply& reply) {
    // A second reply for the same path replaces the first.
    replies_.insert(path, reply);
}

// Only status and body are set; the JSON content type header is added to every reply in
// on_ready_read, not here.
FakeUpdateServer::Reply FakeUpdateServer::json(const QByteArray& body, int status) {
    Reply r;
    r.status = status;
    r.body = body;
    return r;
}

void FakeUpdateServer::on_new_connection() {
    // Loops because one newConnection signal can stand for several queued connections.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Parenting to the server object means a socket that never disconnects is still deleted
        // with it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_ready_read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Removing the buffer before deleteLater keeps pending_ from holding a key for a
            // socket that is about to be freed.
            pending_.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeUpdateServer::on_ready_read(QTcpSocket* socket) {
    // operator[] creates an empty buffer on the first read from a socket, so later reads append to
    // it.
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    // A request split over several reads keeps accumulating until the blank line that ends the
    // headers; any request body is never read.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Splitting on '\n' leaves a trailing '\r' on each line, which the trimmed calls below strip.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Clearing lets a later request on the same socket start fresh; bytes after the blank line are
    // dropped with the rest.
    buffer.clear();

    Request request;
    // From "GET /same?product_id=x HTTP/1.1" this takes "/same?product_id=x"; a line with fewer
    // than two parts gives an empty target.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // colon > 0 skips lines with no colon and lines whose name would be empty.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    requests.append(request);

    // Cuts at the first '?', so "/same?product_id=velmorine" is looked up as "/same", while a
    // target without '?' is kept whole.
    const QByteArray path = request.target.left(
        request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    // Any path without a canned reply gets a 404 whose body reads "no such path".
    const Reply reply = replies_.value(path, json("no such path", 404));
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason_phrase(reply.status) + "\r\n";
    head += "Content-Type: application/json; charset=utf-8\r\n";
    if (!reply.location.isEmpty())
        head += "Location: " + reply.location + "\r\n";
    // No Content-Length is sent; each chunk is the body prefixed by its size in hex, so the 64 KiB
    // /endless body goes out as chunks headed "10000".
    if (reply.endless) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        const QByteArray chunk =
            QByteArray::number(reply.body.size(), 16) + "\r\n" + reply.body + "\r\n";
        socket->write(head);
        // bytesWritten refills the queue each time data leaves, so the stream continues for as
        // long as the socket stays connected.
        connect(socket, &QTcpSocket::bytesWritten, this,
                [this, socket, chunk] { stream_more(socket, chunk); });
        stream_more(socket, chunk);
        Q_EMIT request_received();
        return;
    }
    // A stalled reply promises more than it sends, so the client keeps waiting for data.
    qint64 length = reply.stall ? reply.body.size() + 100 : reply.body.size();
    // An announced length overrides both cases; /huge_length announces 3 GiB while sending only a
    // short fragment.
    if (reply.announced_length >= 0)
        length = reply.announced_length;
    // A stall with an empty body writes nothing at all, not even a status line, so the client sees
    // a connection that never answers.
    if (!reply.stall || !reply.body.isEmpty()) {
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + reply.body);
    }
    // Only an ordinary reply closes the connection; stalled and announced-length replies leave the
    // socket open, so the client must time out or give up.
    if (!reply.stall && reply.announced_length < 0)
        socket->disconnectFromHost();
    Q_EMIT request_received();
}

void FakeUpdateServer::stream_more(QTcpSocket* socket, const QByteArray& chunk) {
    // Keeps a little queued, so that the body goes out as fast as the client reads it.
    while (socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() < 4 * chunk.size()) {
        socket->write(chunk);
        streamed += chunk.size();
    }
}

void install_standard_replies(FakeUpdateServer& server) {
    using R = FakeUpdateServer;
    // The spaces around the version and the link, and the "<br>" in the notes, give the client
    // something to trim and convert.
    server.set_reply("/newer", R::json(R"({"status":"success","latest_version":" 3.7 ",)"
                                       R"("release_notes":"Faster<br>Smaller",)"
                                       R"("download_link":" https://example.invalid/dl "})"));
    server.set_reply("/newer_no_link",
                     R::json(R"({"status":"success","latest_version":"3.7","download_link":""})"));
    server.set_reply("/same", R::json(R"({"status":"success","latest_version":"3.6"})"));
    server.set_reply("/status_case", R::json(R"({"status":"Success","latest_version":"9.0"})"));
    server.set_reply("/array", R::json(R"([{"status":"success","latest_version":"9.0"}])"));
    server.set_reply("/string", R::json(R"("success")"));
    server.set_reply("/invalid", R::json(R"({"status":"success",)"));
    // The \xff byte makes the release notes invalid UTF-8.
    server.set_reply("/bad_utf8", R::json("{\"status\":\"success\",\"latest_version\":\"3.7\","
                                          "\"release_notes\":\"a\xff"
                                          "b\"}"));
    server.set_reply("/not_found", R::json(R"({"error":"gone"})", 404));
    server.set_reply("/server_error", R::json(R"({"error":"down"})", 500));
    // Status 200 with an empty body and stall set: on_ready_read writes nothing for it.
    R::Reply stall;
    stall.stall = true;
    server.set_reply("/stall", stall);
    R::Reply stall_body;
    stall_body.stall = true;
    stall_body.body = R"({"status":"success",)";
    server.set_reply("/stall_body", stall_body);
    R::Reply redirect;
    redirect.status = 302;
    redirect.location = "/newer";
    server.set_reply("/redirect", redirect);
    // Reuses the 302 reply with only its target changed; set_reply stored a copy, so /redirect
    // still points at /newer.
    redirect.location = "file:///etc/hostname";
    server.set_reply("/redirect_file", redirect);
    R::Reply huge_length = R::json(R"({"status":"success",)");
    // 3LL << 30 is 3,221,225,472 bytes; shifting a long long keeps the value from overflowing int.
    huge_length.announced_length = 3LL << 30;
    server.set_reply("/huge_length", huge_length);
    // 64 KiB of spaces is whitespace that JSON allows, so the body never turns into a parse error
    // before it ends.
    R::Reply endless = R::json(QByteArray(64 * 1024, ' '));
    endless.endless = true;
    server.set_reply("/endless", endless);
}

} // namespace morvane::test
