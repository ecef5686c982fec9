#include "CorvelleEngine/API/HTTPExchange.h"

#include "CorvelleEngine/API/APIFailure.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace corvelle {

namespace {
// Failures of the connection itself, as opposed to HTTP statuses and protocol trouble.
bool isNetworkError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}
} // namespace

HTTPExchange::HTTPExchange(QNetworkAccessManager& session, const QNetworkRequest& request,
                           const QByteArray& method, const QByteArray& body, Limits limits,
                           std::shared_ptr<Clock> clock, CancellationToken token)
    : clock_(std::move(clock)), limits_(limits), token_(std::move(token)) {
    reply_ = body.isNull() ? session.sendCustomRequest(request, method)
                           : session.sendCustomRequest(request, method, body);
    const auto heard = [this] {
        armIdleTimer();
        wake();
    };
    connections_[0] = QObject::connect(reply_, &QNetworkReply::metaDataChanged, heard);
    connections_[1] = QObject::connect(reply_, &QNetworkReply::readyRead, heard);
    connections_[2] = QObject::connect(reply_, &QNetworkReply::finished, [this] { finished(); });
    armIdleTimer();
    resourceTimer_ = clock_->after(limits_.resourceTimeout, [this] { stop(Stop::resource); });
    cancelCallback_ = token_.onCancel([this, alive = lifetime_.watch()] {
        if (alive.isAlive())
            stop(Stop::cancelled);
    });
}

HTTPExchange::~HTTPExchange() {
    idleTimer_.cancel();
    resourceTimer_.cancel();
    token_.removeCallback(cancelCallback_);
    disconnectReply();
    if (!reply_->isFinished())
        reply_->abort();
    reply_->deleteLater();
}

void HTTPExchange::armIdleTimer() {
    idleTimer_.cancel();
    if (!ended_)
        idleTimer_ = clock_->after(limits_.idleTimeout, [this] { stop(Stop::idle); });
}

void HTTPExchange::disconnectReply() {
    for (auto& connection : connections_)
        QObject::disconnect(connection);
}

void HTTPExchange::stop(Stop reason) {
    if (ended_)
        return;
    stop_ = reason;
    ended_ = true;
    idleTimer_.cancel();
    resourceTimer_.cancel();
    // The abort's own signals must not reach a coroutine that this may already have resumed.
    disconnectReply();
    reply_->abort();
    wake();
}

void HTTPExchange::finished() {
    ended_ = true;
    idleTimer_.cancel();
    resourceTimer_.cancel();
    wake();
}

void HTTPExchange::wake() {
    if (auto waiter = std::exchange(waiter_, {}))
        waiter.resume();
}

bool HTTPExchange::hasHead() const {
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    // A redirect that is being followed is no answer yet.
    const int code = status.toInt();
    return ended_ || code < 300 || code >= 400;
}

int HTTPExchange::status() const {
    return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

qsizetype HTTPExchange::bytesAvailable() const {
    return stop_ == Stop::none ? reply_->bytesAvailable() : 0;
}

QByteArray HTTPExchange::read(qsizetype limit) {
    return stop_ == Stop::none ? reply_->read(limit) : QByteArray();
}

QByteArray HTTPExchange::readAll() {
    return stop_ == Stop::none ? reply_->readAll() : QByteArray();
}

void HTTPExchange::throwIfBroken() const {
    switch (stop_) {
    case Stop::cancelled:
        throw RequestCancelled();
    case Stop::idle:
    case Stop::resource:
        throw APIFailure::network(QStringLiteral("The request timed out."));
    case Stop::none:
        break;
    }
    if (ended_ && isNetworkError(reply_->error()))
        throw APIFailure::network(reply_->errorString());
}

} // namespace corvelle
