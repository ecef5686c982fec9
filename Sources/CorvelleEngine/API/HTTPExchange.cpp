/*
 * Drives one QNetworkReply at a time and turns its signals, two timers and a cancellation token
 * into wake-ups of a waiting coroutine. Head and body signals restart the idle timer and then
 * either follow a redirect, which replaces the reply unseen by the waiter, or wake it. The
 * exchange ends once, through finished() or stop(), and from then on stop_ and the reply's error
 * tell how. Wake-ups carry no data and are not queued, so a waiter checks the state again after
 * each one.
 */
#include "CorvelleEngine/API/HTTPExchange.h"

#include "CorvelleEngine/API/APIFailure.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace corvelle {

namespace {
// Failures of the connection itself, as opposed to HTTP statuses and protocol trouble.
bool isNetworkError(QNetworkReply::NetworkError error) {
    // Qt numbers connection and proxy errors below ContentAccessDenied, which is 201. A refused
    // connection (1) counts, while a 404 (203) is left for the caller to judge by its status.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}
} // namespace

HTTPExchange::HTTPExchange(QNetworkAccessManager& session, const QNetworkRequest& request,
                           const QByteArray& method, const QByteArray& body, Limits limits,
                           std::shared_ptr<Clock> clock, CancellationToken token)
    : session_(session), request_(request), method_(method), body_(body), origin_(request.url()),
      clock_(std::move(clock)), limits_(limits), token_(std::move(token)) {
    send(request_);
    armIdleTimer();
    // Armed once and not renewed by bytes or redirects, so the limit covers the whole chain of
    // requests.
    resourceTimer_ = clock_->after(limits_.resourceTimeout, [this] { stop(Stop::resource); });
    // The token can outlive this object, so the callback asks the lifetime watch before it touches
    // any member.
    cancelCallback_ = token_.onCancel([this, alive = lifetime_.watch()] {
        if (alive.isAlive())
            stop(Stop::cancelled);
    });
}

void HTTPExchange::send(const QNetworkRequest& request) {
    // Qt withholds the body of a redirect it would follow, even when it then does not follow it
    // (no address, another server), so the service's error body would be lost: redirects are
    // followed here.
    QNetworkRequest sent = request;
    sent.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    reply_ = body_.isNull() ? session_.sendCustomRequest(sent, method_)
                            : session_.sendCustomRequest(sent, method_, body_);
    // The handlers have no context object, so Qt does not drop them when this exchange goes;
    // disconnectReply() must. Waking comes last, as the resumed coroutine may destroy the
    // exchange.
    const auto heard = [this] {
        armIdleTimer();
        if (const auto target = redirectTarget())
            follow(*target);
        else
            wake();
    };
    connections_[0] = QObject::connect(reply_, &QNetworkReply::metaDataChanged, heard);
    connections_[1] = QObject::connect(reply_, &QNetworkReply::readyRead, heard);
    connections_[2] = QObject::connect(reply_, &QNetworkReply::finished, [this] {
        if (const auto target = redirectTarget())
            follow(*target);
        else
            finished();
    });
}

std::optional<QUrl> HTTPExchange::redirectTarget() const {
    if (redirectsLeft_ == 0)
        return std::nullopt;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    switch (status.toInt()) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        break;
    default:
        return std::nullopt;
    }
    const QByteArray location = reply_->rawHeader("location");
    if (location.isEmpty())
        return std::nullopt;
    // A relative location is resolved against the current address but compared with the first one,
    // so a chain cannot drift to another server. A missing port counts as 443 for https and
    // otherwise as 80, so an explicit 443 still matches an https origin without a port.
    const QUrl target = reply_->url().resolved(QUrl::fromEncoded(location));
    const int defaultPort = origin_.scheme() == u"https" ? 443 : 80;
    if (!target.isValid() || target.scheme() != origin_.scheme() || target.host() != origin_.host() ||
        target.port(defaultPort) != origin_.port(defaultPort))
        return std::nullopt;
    return target;
}

void HTTPExchange::follow(const QUrl& target) {
    --redirectsLeft_;
    // Read before send() replaces the reply that holds it.
    const int status = this->status();
    // Disconnected before the abort, whose finished signal would otherwise end the exchange or
    // follow the redirect twice. Deletion is deferred because this runs inside one of the reply's
    // own signals.
    disconnectReply();
    reply_->abort();
    reply_->deleteLater();
    request_.setUrl(target);
    // As browsers do: 307 and 308 repeat the request, the others ask for the new address.
    if (status != 307 && status != 308) {
        if (method_ != "HEAD")
            method_ = "GET";
        // A POST answered with 302 goes on as a GET: the null body makes send() pass none, and the
        // null value removes the content-type header. With 307 it stays a POST with its body.
        body_ = QByteArray();
        request_.setRawHeader("content-type", QByteArray());
    }
    send(request_);
}

HTTPExchange::~HTTPExchange() {
    idleTimer_.cancel();
    resourceTimer_.cancel();
    token_.removeCallback(cancelCallback_);
    // Before the abort, so that its signals cannot resume a coroutine through an exchange that is
    // being destroyed.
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
    // The first ending wins: a cancellation after a time-out, or after a normal finish, changes
    // nothing.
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
    // The handle is cleared before resuming, since the coroutine may wait again and store a new
    // one, or destroy this object.
    if (auto waiter = std::exchange(waiter_, {}))
        waiter.resume();
}

bool HTTPExchange::hasHead() const {
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    // A redirect that is being followed is no answer yet.
    return ended_ || !redirectTarget();
}

int HTTPExchange::status() const {
    return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

qsizetype HTTPExchange::bytesAvailable() const {
    // After a stop, bytes still buffered are hidden, so a reader goes on to throwIfBroken()
    // instead of taking a cut body for a whole one.
    return stop_ == Stop::none ? reply_->bytesAvailable() : 0;
}

QByteArray HTTPExchange::read(qsizetype limit) {
    return stop_ == Stop::none ? reply_->read(limit) : QByteArray();
}

QByteArray HTTPExchange::readAll() {
    return stop_ == Stop::none ? reply_->readAll() : QByteArray();
}

void HTTPExchange::throwIfBroken() const {
    // The stop reason is checked first, because the abort in stop() leaves a cancellation error on
    // the reply that would otherwise pass for a network failure.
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
