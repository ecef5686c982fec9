/*
 * Builds requests from one recipe, sends each through an HTTPExchange and turns the outcome into
 * bytes or an exception. makeRequest() produces the APIRequest, start() puts it on the session,
 * and a coroutine that owns the exchange waits until the body is complete or, for a stream, until
 * the head is in. Both ways judge a refused answer through failure(). An accepted stream passes
 * the exchange on to an APIByteStream, whose reads drain it.
 */
#include "CorvelleEngine/API/APITransport.h"

#include "CorvelleEngine/API/HTTPExchange.h"

#include <QNetworkAccessManager>
#include <QUuid>
#include <algorithm>

namespace corvelle {

namespace {

QCoro::Task<QByteArray> receiveData(std::unique_ptr<HTTPExchange> exchange) {
    while (!exchange->isEnded())
        co_await exchange->change();
    // A broken connection is reported before the status is looked at, so a 200 whose body was cut
    // short throws instead of returning a part.
    exchange->throwIfBroken();
    // Without a head the status is 0, which lies outside 200 to 299 and so ends in failure().
    const int status = exchange->hasHead() ? exchange->status() : 0;
    QByteArray body = exchange->readAll();
    if (status < 200 || status > 299)
        throw APITransport::failure(status, body);
    co_return body;
}

QCoro::Task<std::unique_ptr<APIByteStream>> receiveStream(std::unique_ptr<HTTPExchange> exchange) {
    while (!exchange->hasHead() && !exchange->isEnded())
        co_await exchange->change();
    exchange->throwIfBroken();
    const int status = exchange->hasHead() ? exchange->status() : 0;
    if (status >= 200 && status <= 299)
        co_return std::make_unique<APIByteStream>(std::move(exchange));
    // Judged on its first bytes only, so a failing stream never buffers more than that.
    QByteArray body;
    while (body.size() < APITransport::errorBodyLimit) {
        if (exchange->bytesAvailable() > 0)
            body += exchange->read(APITransport::errorBodyLimit - body.size());
        else if (exchange->isEnded())
            break;
        else
            co_await exchange->change();
    }
    // Short of the limit, the loop can only have stopped at the end of the exchange, and a break
    // or time-out there outranks the status. With 65536 bytes in hand a later break no longer
    // matters.
    if (body.size() < APITransport::errorBodyLimit)
        exchange->throwIfBroken();
    throw APITransport::failure(status, body);
}

} // namespace

APIByteStream::APIByteStream(std::unique_ptr<HTTPExchange> exchange) : exchange_(std::move(exchange)) {}

APIByteStream::~APIByteStream() = default;

QCoro::Task<std::optional<QByteArray>> APIByteStream::read() {
    HTTPExchange* exchange = exchange_.get();
    while (exchange->bytesAvailable() == 0 && !exchange->isEnded())
        co_await exchange->change();
    // Bytes that arrived before the connection broke are handed out first, and the next read
    // throws. After a time-out or cancellation the exchange reports no bytes, so the throw comes
    // at once.
    if (exchange->bytesAvailable() > 0)
        co_return exchange->readAll();
    exchange->throwIfBroken();
    co_return std::nullopt;
}

APITransport::APITransport(APIConfiguration configuration, QNetworkAccessManager* session,
                           MakeRequestID makeRequestID, std::shared_ptr<Clock> clock)
    : configuration_(std::move(configuration)), session_(session), makeRequestID_(std::move(makeRequestID)),
      clock_(std::move(clock)) {}

// The first character of the path is dropped unseen, so it must be the slash: base path /api or
// /api/ with /v1/me gives /api/v1/me, and an empty base path gives /v1/me.
QUrl APITransport::url(const QUrl& base, const QString& path) {
    QUrl url = base;
    QString joined = base.path();
    if (!joined.endsWith(u'/'))
        joined += u'/';
    joined += path.mid(1);
    url.setPath(joined);
    return url;
}

APIRequest APITransport::makeRequest(const QByteArray& method, const QString& path, const QByteArray& body,
                                     const std::optional<QString>& bearerToken, bool eventStream) const {
    QNetworkRequest request(url(configuration_.baseURL, path));
    // Nothing is cached or kept between requests, and no cookie is sent or stored.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    request.setRawHeader("accept", eventStream ? "text/event-stream" : "application/json");
    request.setRawHeader("x-request-id", makeRequestID_().toUtf8());
    // Null and empty differ: an empty body that is not null still gets a content type.
    if (!body.isNull())
        request.setRawHeader("content-type", "application/json");
    if (bearerToken)
        request.setRawHeader("authorization", "Bearer " + bearerToken->toUtf8());
    // With a version configured, /v1/me carries it and /v1/session/refresh does not.
    if (configuration_.appVersion && path.startsWith(u"/v1/") && !path.startsWith(u"/v1/session/"))
        request.setRawHeader("x-corvelle-version", configuration_.appVersion->toUtf8());
    return APIRequest{request, method, body};
}

std::unique_ptr<HTTPExchange> APITransport::start(const APIRequest& request, CancellationToken token) const {
    // The shorter limit wins: the default 60 s of a request against 30 s gives 30 s, so a request
    // can tighten the idle limit but not loosen it.
    const HTTPExchange::Limits limits{std::min<std::chrono::nanoseconds>(request.timeout, idleTimeout),
                                      resourceTimeout};
    return std::make_unique<HTTPExchange>(*session_, request.request, request.method, request.body, limits,
                                          clock_, std::move(token));
}

QCoro::Task<QByteArray> APITransport::data(APIRequest request, CancellationToken token) const {
    // Not a coroutine itself: the exchange is made here and moves into the coroutine's frame,
    // which then needs neither this transport nor the request.
    return receiveData(start(request, std::move(token)));
}

QCoro::Task<std::unique_ptr<APIByteStream>> APITransport::bytes(APIRequest request,
                                                                CancellationToken token) const {
    return receiveStream(start(request, std::move(token)));
}

APIFailure APITransport::failure(int status, QByteArrayView body) {
    try {
        // The service's own error is tried first whatever the status, so a 429 with a readable
        // error body keeps its code and message. The status decides only when decoding throws; a
        // 500 then reads HTTP 500.
        const auto errorBody = APIJSON::decode<APIErrorBody>(body);
        return APIFailure::api(errorBody.error.code, errorBody.error.message);
    } catch (const std::exception&) {
    }
    if (status == 429)
        return APIFailure::api(APIErrorCode::rateLimited,
                               QStringLiteral("Too many requests. Try again later."));
    if (status == 503)
        return APIFailure::api(APIErrorCode::busy,
                               QStringLiteral("Corvelle is busy. Try again in a moment."));
    return APIFailure::badResponse(QStringLiteral("HTTP ") + QString::number(status));
}

QString APITransport::liveRequestID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace corvelle
