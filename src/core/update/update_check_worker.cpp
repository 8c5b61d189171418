#include "core/update/update_check_worker.h"

#include "core/app_info.h"
#include "core/settings/settings_store.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace morvane {

namespace {

bool is_web_scheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

namespace {
QString& built_in_address() {
    static QString address = QString::fromLatin1(UPDATE_CHECK_URL);
    return address;
}
} // namespace

QString update_check_url() {
    const auto settings = open_settings();
    const QString url = read_text(*settings, keys::UPDATE_CHECK_URL).trimmed();
    return url.isEmpty() ? built_in_address() : url;
}

void set_default_update_check_url(const QString& url) {
    built_in_address() = url;
}

bool redirect_allowed(const QUrl& from, const QUrl& to) {
    if (!to.isValid() || !is_web_scheme(to))
        return false;
    const bool from_secure =
        from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const bool to_secure = to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return !from_secure || to_secure;
}

bool parse_update_body(const QByteArray& body, QVariantMap* reply, QString* failure) {
    // Undecodable bytes become U+FFFD before the JSON reader sees the text.
    const QByteArray text = QString::fromUtf8(body).toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError) {
        if (!doc.isObject()) {
            *failure = QCoreApplication::translate("morvane::UpdateCheck", "版本接口返回格式异常");
            return false;
        }
        *reply = doc.object().toVariantMap();
        return true;
    }
    // QJsonDocument refuses a bare top-level value such as a string or a number; such a
    // body is valid JSON that is not an object, not a parse failure.
    QJsonParseError wrapped_error;
    const QJsonDocument wrapped =
        QJsonDocument::fromJson(QByteArray("[") + text + QByteArray("]"), &wrapped_error);
    if (wrapped_error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        *failure = QCoreApplication::translate("morvane::UpdateCheck", "版本接口返回格式异常");
    else
        *failure = error.errorString();
    return false;
}

UpdateCheckWorker::UpdateCheckWorker(const QString& url, QObject* parent)
    : QObject(parent), url_(url) {}

UpdateCheckWorker::~UpdateCheckWorker() {
    // Leaving with the request under way (the program is closing): drop it quietly.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void UpdateCheckWorker::run() {
    if (started_)
        return;
    started_ = true;
    manager_ = new QNetworkAccessManager(this);
    current_url_ = QUrl(url_);
    QNetworkRequest request(current_url_);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Talvique/%1").arg(QLatin1String(APP_VERSION)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(timeout_ms_);
    reply_ = manager_->get(request);
    connect(reply_, &QNetworkReply::redirected, this, &UpdateCheckWorker::on_redirected);
    connect(reply_, &QNetworkReply::finished, this, &UpdateCheckWorker::on_reply_finished);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &UpdateCheckWorker::check_body_size);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateCheckWorker::check_body_size);
    connect(reply_, &QNetworkReply::downloadProgress, this, &UpdateCheckWorker::check_body_size);
    // Qt stops reading from the connection once this much waits unread, so a body that never
    // ends cannot pile up in memory before its size is checked; twice the limit, so that a
    // body over the limit is always seen as such rather than stalling at the buffer's end.
    reply_->setReadBufferSize(2 * UPDATE_MAX_BODY_BYTES);
}

void UpdateCheckWorker::check_body_size() {
    if (!reply_ || too_large_)
        return;
    const QVariant announced = reply_->header(QNetworkRequest::ContentLengthHeader);
    const bool over = (announced.isValid() && announced.toLongLong() > UPDATE_MAX_BODY_BYTES) ||
                      reply_->bytesAvailable() > UPDATE_MAX_BODY_BYTES;
    if (!over)
        return;
    too_large_ = true;
    reply_->abort();
}

void UpdateCheckWorker::on_redirected(const QUrl& target) {
    if (!redirect_allowed(current_url_, target)) {
        refused_redirect_ = QStringLiteral("Refused redirect from %1 to %2")
                                .arg(current_url_.toDisplayString(), target.toDisplayString());
        reply_->abort();
        return;
    }
    current_url_ = target;
    Q_EMIT reply_->redirectAllowed();
}

void UpdateCheckWorker::on_reply_finished() {
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();
    if (!refused_redirect_.isEmpty()) {
        report(false, refused_redirect_);
        return;
    }
    if (too_large_ || reply->bytesAvailable() > UPDATE_MAX_BODY_BYTES) {
        report(false, QStringLiteral("Reply larger than %1 bytes").arg(UPDATE_MAX_BODY_BYTES));
        return;
    }
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Nothing else cancels the transfer: the transfer time-out ran out, and Qt only
        // says "Operation canceled" for it.
        report(false, QStringLiteral("Connection timed out after %1 s without data")
                          .arg(QString::number(timeout_ms_ / 1000.0)));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        report(false, reply->errorString());
        return;
    }
    QVariantMap object;
    QString failure;
    if (!parse_update_body(reply->readAll(), &object, &failure)) {
        report(false, failure);
        return;
    }
    report(true, QString(), object);
}

void UpdateCheckWorker::report(bool ok, const QString& failure, const QVariantMap& reply) {
    if (reported_)
        return;
    reported_ = true;
    if (ok)
        Q_EMIT finished(reply);
    else
        Q_EMIT failed(failure);
}

} // namespace morvane
