#pragma once

#include "CorvelleEngine/API/APITransport.h"
#include "CorvelleEngine/API/SessionManager.h"
#include "CorvelleShared/Account/AccountProfile.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

// Builds and sends the requests of the service API: the authenticated calls, which run through
// withAccessToken, and the session calls, which carry the session token or no token at all.
// One per process, shared by the rewrite client and the account client. Main thread only.
class APIClient : public std::enable_shared_from_this<APIClient> {
public:
    APIClient(APITransport transport, std::shared_ptr<SessionManager> sessions);

    const APITransport& transport() const { return transport_; }
    SessionManager& sessions() const { return *sessions_; }

    // An authenticated request; the whole body of its answer. `body` is JSON text, null for none.
    QCoro::Task<QByteArray> sendForData(QByteArray method, QString path, QByteArray body,
                                        CancellationToken token = {});
    // An authenticated POST whose answer is an event stream; returns once the service accepted it.
    QCoro::Task<std::unique_ptr<APIByteStream>> stream(QString path, QByteArray body,
                                                       CancellationToken token = {});
    // GET /v1/me.
    QCoro::Task<AccountProfile> profile();
    // A POST without an access token, with the session token when one is given; its answer.
    QCoro::Task<APISession> sessionCall(QString path, QByteArray body, std::optional<QString> sessionToken);

    // Runs `operation` with a valid access token and, when the service answers it with the code
    // unauthorized, once more with a newer one. A second unauthorized answer ends the session.
    template <typename T>
    QCoro::Task<T> withAccessToken(std::function<QCoro::Task<T>(QString)> operation,
                                   CancellationToken token = {});

private:
    // The access token to use: the cached one unless it was rejected, else a refreshed one.
    QCoro::Task<QString> accessToken(std::optional<QString> rejected, CancellationToken token);
    // After a second unauthorized answer to `used`.
    [[noreturn]] void rejectTwice(const QString& used);

    APITransport transport_;
    std::shared_ptr<SessionManager> sessions_;
};

template <typename T>
QCoro::Task<T> APIClient::withAccessToken(std::function<QCoro::Task<T>(QString)> operation,
                                          CancellationToken token) {
    auto self = shared_from_this();
    const QString first = co_await accessToken(std::nullopt, token);
    try {
        co_return co_await operation(first);
    } catch (const APIFailure& failure) {
        if (!failure.isUnauthorized())
            throw;
    }
    const QString second = co_await accessToken(first, token);
    try {
        co_return co_await operation(second);
    } catch (const APIFailure& failure) {
        if (!failure.isUnauthorized())
            throw;
    }
    self->rejectTwice(second);
}

} // namespace corvelle
