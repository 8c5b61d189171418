#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QNetworkAccessManager;
class QNetworkReply;

namespace morvane {

// How long the request may wait for a connection or for the next piece of the reply.
inline constexpr int UPDATE_TIMEOUT_MS = 8000;
// The largest reply body read; a longer one fails the check.
inline constexpr qint64 UPDATE_MAX_BODY_BYTES = 1 << 20;

// The version-service address: the settings key update_check_url, else UPDATE_CHECK_URL.
QString update_check_url();
// Replaces the built-in address for this process; tests point it at this machine so that no
// window they build ever asks the real service.
void set_default_update_check_url(const QString& url);

// Whether a redirect from one address to another may be followed: only to http or https,
// and never from https down to plain http.
bool redirect_allowed(const QUrl& from, const QUrl& to);

// Asks the version service for the latest version. Lives on a thread of its own; run()
// starts one GET on that thread's event loop and exactly one of finished or failed follows.
class UpdateCheckWorker : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheckWorker(const QString& url, QObject* parent = nullptr);
    ~UpdateCheckWorker() override;

    // Starts the request; call once, on the thread the worker lives on.
    void run();
    // Connection and per-read time-out; tests shorten it.
    void set_timeout_ms(int ms) { timeout_ms_ = ms; }

Q_SIGNALS:
    void finished(const QVariantMap& reply);
    void failed(const QString& message);

private:
    void on_redirected(const QUrl& target);
    void on_reply_finished();
    // Aborts the request once the body is, or is announced to be, over UPDATE_MAX_BODY_BYTES.
    void check_body_size();
    void report(bool ok, const QString& failure, const QVariantMap& reply = QVariantMap());

    QString url_;
    int timeout_ms_ = UPDATE_TIMEOUT_MS;
    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QUrl current_url_;
    QString refused_redirect_;
    bool too_large_ = false;
    bool started_ = false;
    bool reported_ = false;
};

// Parses a reply body: the object on success, or the JSON reader's message, or
// "版本接口返回格式异常" when the top-level value is not an object.
bool parse_update_body(const QByteArray& body, QVariantMap* reply, QString* failure);

} // namespace morvane
