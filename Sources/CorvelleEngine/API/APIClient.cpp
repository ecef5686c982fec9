/*
 * Sends the service's requests and turns their answers into values. An authenticated call is
 * packed into a closure that takes an access token; withAccessToken runs it with the cached or
 * refreshed token and, after an unauthorized answer, once more with a newer one. Session calls
 * bypass that retry and go straight to the transport.
 */
#include "CorvelleEngine/API/APIClient.h"

namespace corvelle {

namespace {
APIFailure offContract(const QString& path) {
    return APIFailure::badResponse(QStringLiteral("an answer from ") + path +
                                   QStringLiteral(" that does not follow the contract"));
}
} // namespace

APIClient::APIClient(APITransport transport, std::shared_ptr<SessionManager> sessions)
    : transport_(std::move(transport)), sessions_(std::move(sessions)) {}

QCoro::Task<QString> APIClient::accessToken(std::optional<QString> rejected, CancellationToken token) {
    if (auto current = sessions_->currentToken(rejected))
        co_return *current;
    co_return co_await sessions_->refreshed(std::move(token));
}

// The last step of withAccessToken: the unconditional throw is what ends that coroutine when
// neither attempt returned a value.
void APIClient::rejectTwice(const QString& used) {
    // A token another request has replaced meanwhile says nothing about the session in use now.
    sessions_->expireIfCurrent(used);
    throw APIFailure::signedOut();
}

QCoro::Task<QByteArray> APIClient::sendForData(QByteArray method, QString path, QByteArray body,
                                               CancellationToken token) {
    const APITransport transport = transport_;
    // The closure may run twice, so it holds its own copies and builds a new request around
    // whichever access token it is given.
    std::function<QCoro::Task<QByteArray>(QString)> send = [transport, method, path, body,
                                                            token](QString accessToken) {
        return transport.data(transport.makeRequest(method, path, body, accessToken), token);
    };
    co_return co_await withAccessToken(std::move(send), token);
}

QCoro::Task<std::unique_ptr<APIByteStream>> APIClient::stream(QString path, QByteArray body,
                                                              CancellationToken token) {
    const APITransport transport = transport_;
    std::function<QCoro::Task<std::unique_ptr<APIByteStream>>(QString)> send = [transport, path, body,
                                                                                token](QString accessToken) {
        return transport.bytes(transport.makeRequest("POST", path, body, accessToken, true), token);
    };
    co_return co_await withAccessToken(std::move(send), token);
}

QCoro::Task<AccountProfile> APIClient::profile() {
    const QString path = QStringLiteral("/v1/me");
    // The await stays outside the try, so a transport or session failure keeps its own kind and
    // only a decoding error becomes badResponse.
    const QByteArray body = co_await sendForData("GET", path, QByteArray());
    try {
        co_return APIJSON::decode<AccountProfile>(body);
    } catch (const std::exception&) {
    }
    throw offContract(path);
}

QCoro::Task<APISession> APIClient::sessionCall(QString path, QByteArray body,
                                               std::optional<QString> sessionToken) {
    const APITransport transport = transport_;
    // No retry here: an unauthorized answer to a session call reaches the caller as it is.
    const APIRequest request = transport.makeRequest("POST", path, body, sessionToken);
    const QByteArray answer = co_await transport.data(request);
    try {
        co_return APIJSON::decode<APISession>(answer);
    } catch (const std::exception&) {
    }
    throw offContract(path);
}

} // namespace corvelle
