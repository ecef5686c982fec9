#pragma once

#include "CorvelleEngine/API/APIConfiguration.h"
#include "CorvelleEngine/API/APIFailure.h"
#include "CorvellePlatform/CancellationToken.h"
#include "CorvellePlatform/Clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace corvelle {

class HTTPExchange;

// A request built by the one recipe, ready to send.
struct APIRequest {
    QNetworkRequest request;
    QByteArray method;
    QByteArray body; // null when the request has none
    // No byte for this long ends the request.
    std::chrono::seconds timeout{60};
};

// The body of an accepted streamed answer. Destroying it before the end aborts the request, so
// what is not read is never received.
class APIByteStream {
public:
    explicit APIByteStream(std::unique_ptr<HTTPExchange> exchange);
    ~APIByteStream();

    // The bytes that arrived since the last read, as soon as there are any; none at the end of the
    // body. Throws APIFailure::network when the connection breaks or stalls, RequestCancelled
    // when the request's token was cancelled.
    QCoro::Task<std::optional<QByteArray>> read();

private:
    std::unique_ptr<HTTPExchange> exchange_;
};

// Sends one request of the service API on the process's HTTP session and accepts only 2xx
// answers; every other outcome becomes an APIFailure. A plain value: copies share the session
// and the clock. Main thread only (the session lives there).
class APITransport {
public:
    using MakeRequestID = std::function<QString()>;

    // The session's limits: no byte for idleTimeout (or the request's own time-out, whichever is
    // shorter), or a whole exchange longer than resourceTimeout, ends the request.
    static constexpr std::chrono::seconds idleTimeout{30};
    static constexpr std::chrono::seconds resourceTimeout{240};
    // The most of a failing streamed answer's body that is read to judge it.
    static constexpr qsizetype errorBodyLimit = 65536;

    // `session` must outlive every copy; `clock` times the limits.
    APITransport(APIConfiguration configuration, QNetworkAccessManager* session, MakeRequestID makeRequestID,
                 std::shared_ptr<Clock> clock);

    const APIConfiguration& configuration() const { return configuration_; }

    // The request recipe: the path appended to the base address, the method, the body, and the
    // headers accept, x-request-id (new for every request built), content-type (with a body),
    // authorization (with a token) and x-corvelle-version (on /v1/ paths outside /v1/session/).
    APIRequest makeRequest(const QByteArray& method, const QString& path, const QByteArray& body,
                           const std::optional<QString>& bearerToken, bool eventStream = false) const;

    // The whole body of a 2xx answer. Throws the APIFailure of any other answer, APIFailure::network
    // for a networking failure or a time-out, RequestCancelled when the token is cancelled.
    QCoro::Task<QByteArray> data(APIRequest request, CancellationToken token = {}) const;
    // The body of a 2xx answer as it arrives, once the head is in; fails like data(), judging a
    // failing answer on at most the first errorBodyLimit bytes of its body.
    QCoro::Task<std::unique_ptr<APIByteStream>> bytes(APIRequest request, CancellationToken token = {}) const;

    // The failure for a non-2xx status (0 for an answer that is not HTTP) and its body.
    static APIFailure failure(int status, QByteArrayView body);
    // A new random UUID, upper case.
    static QString liveRequestID();
    // `path` without its first character appended to `base` as path components.
    static QUrl url(const QUrl& base, const QString& path);

private:
    std::unique_ptr<HTTPExchange> start(const APIRequest& request, CancellationToken token) const;

    APIConfiguration configuration_;
    QNetworkAccessManager* session_;
    MakeRequestID makeRequestID_;
    std::shared_ptr<Clock> clock_;
};

} // namespace corvelle
