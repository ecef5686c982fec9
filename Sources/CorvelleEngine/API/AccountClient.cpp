/*
 * Runs the account operations on the shared APIClient and its session manager. Sign-in shows a
 * page with a challenge derived from a fresh verifier, trades the returned code and the verifier
 * for a session and hands that to the session manager. Sign-in, profile and deletion pass what
 * fails to rethrowForAccount(), while sign-out drops the local session first and then tells the
 * service. The member coroutines hold a shared pointer to the client while suspended, so a
 * shared_ptr must own it.
 */
#include "CorvelleEngine/API/AccountClient.h"

#include "CorvelleEngine/API/APILog.h"
#include "CorvelleEngine/API/PKCE.h"
#include "CorvelleEngine/API/WebSignIn.h"
#include "CorvelleShared/Account/AccountError.h"

namespace corvelle {

AccountClient::AccountClient(std::shared_ptr<AccountEventStream> events, std::shared_ptr<APIClient> api,
                             PresentWebSignIn presentWebSignIn, CancelWebSignIn cancelWebSignIn)
    : events_(std::move(events)), api_(std::move(api)), presentWebSignIn_(std::move(presentWebSignIn)),
      cancelWebSignIn_(std::move(cancelWebSignIn)) {}

void AccountClient::cancelSignIn() {
    // The function is optional, and calling an empty std::function would throw.
    if (cancelWebSignIn_)
        cancelWebSignIn_();
}

QCoro::Task<bool> AccountClient::hasSession() {
    auto self = shared_from_this();
    // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
    auto lookup = api_->sessions().tokens().hasSessionToken();
    co_return co_await lookup;
}

// Only APIFailure is translated, its message carried over except for signedOut, which takes none.
// Anything else, such as RequestCancelled or the AccountError of a cancelled presentation, passes
// through unchanged.
void AccountClient::rethrowForAccount(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const APIFailure& error) {
        switch (error.kind()) {
        case APIFailure::Kind::api:
            throw AccountError::refused(error.message());
        case APIFailure::Kind::network:
            throw AccountError::network(error.message());
        case APIFailure::Kind::badResponse:
            throw AccountError::badResponse(error.message());
        case APIFailure::Kind::signedOut:
            throw AccountError::signedOut();
        }
        throw;
    }
}

QCoro::Task<SignInOutcome> AccountClient::signIn(SignInMethod method) {
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        // Only the challenge goes out with the page. The verifier stays in this frame until the
        // exchange, which must send the one that this challenge was made from.
        const QString verifier = PKCE::makeVerifier();
        const QString challenge = PKCE::challenge(verifier);
        const QUrl base = api_->transport().configuration().baseURL;
        const QUrl page = method == SignInMethod::apple ? WebSignIn::appleURL(base, challenge)
                                                        : WebSignIn::pageURL(base, challenge);
        const QUrl callback = co_await presentWebSignIn_(page);
        const QString code = WebSignIn::code(callback);
        const QString path = QStringLiteral("/v1/session/exchange");
        const QByteArray body = APIJSON::encode(ExchangeBody{code, verifier});
        // There is no session yet, so the call gets no token.
        const APISession session = co_await api_->sessionCall(path, body, std::nullopt);
        auto begin = api_->sessions().begin(session);
        // Awaited before the outcome is returned, so a failure to begin the session counts as a
        // failed sign-in.
        co_await begin;
        co_return session.accountCreated ? SignInOutcome::newAccount : SignInOutcome::existingAccount;
    } catch (...) {
        failure = std::current_exception();
    }
    rethrowForAccount(failure);
}

QCoro::Task<AccountProfile> AccountClient::profile() {
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_return co_await api_->profile();
    } catch (...) {
        failure = std::current_exception();
    }
    rethrowForAccount(failure);
}

QCoro::Task<> AccountClient::signOut() {
    auto self = shared_from_this();
    SessionManager& sessions = api_->sessions();
    // The read is started before the removal, and the secret store keeps their order.
    auto read = sessions.storedSessionToken();
    sessions.end();
    const std::optional<QString> sessionToken = co_await read;
    // Not awaited: local sign-out never waits for the network and always succeeds.
    if (sessionToken)
        sendSignOut(api_->transport(), *sessionToken);
}

// Static, with its arguments by value: it may still be running after signOut() has returned, so it
// must not depend on the client or on references into it.
QCoro::Task<> AccountClient::sendSignOut(APITransport transport, QString sessionToken) {
    const APIRequest request =
        transport.makeRequest("POST", QStringLiteral("/v1/session/sign-out"), QByteArray(), sessionToken);
    // Failures end here, because no one awaits the task that would carry them.
    try {
        co_await transport.data(request);
    } catch (const std::exception&) {
        qCInfo(apiLog, "the service did not take the sign-out; the local session is gone anyway");
    }
}

QCoro::Task<> AccountClient::deleteAccount() {
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        const QString path = QStringLiteral("/v1/me");
        co_await api_->sendForData("DELETE", path, QByteArray());
        // Reached only once the DELETE has succeeded. A failure jumps to the handler instead, and
        // this method then leaves the local session alone.
        api_->sessions().end();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    rethrowForAccount(failure);
}

} // namespace corvelle
