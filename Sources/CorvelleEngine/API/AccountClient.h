#pragma once

#include "CorvelleEngine/API/APIClient.h"
#include "CorvelleShared/Account/AccountService.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <functional>
#include <memory>

namespace corvelle {

// The account service over the rewrite service: web sign-in with the proof-key exchange, the
// profile, sign-out and account deletion. Every service failure leaves it as an AccountError.
// Main thread only.
class AccountClient final : public AccountService, public std::enable_shared_from_this<AccountClient> {
public:
    // Shows a sign-in page and returns the callback address it finished with.
    using PresentWebSignIn = std::function<QCoro::Task<QUrl>(QUrl)>;
    // Ends the presentation that waits, so that it fails as AccountError::cancelled.
    using CancelWebSignIn = std::function<void()>;

    // `events` is the stream the session manager announces an ended session on.
    AccountClient(std::shared_ptr<AccountEventStream> events, std::shared_ptr<APIClient> api,
                  PresentWebSignIn presentWebSignIn, CancelWebSignIn cancelWebSignIn = {});

    // Whether a session token is stored; says nothing about whether it is still valid.
    QCoro::Task<bool> hasSession() override;
    AccountEventStream* events() override { return events_.get(); }
    QCoro::Task<SignInOutcome> signIn(SignInMethod method) override;
    QCoro::Task<AccountProfile> profile() override;
    // Forgets the session at once and tells the service in the background.
    QCoro::Task<> signOut() override;
    QCoro::Task<> deleteAccount() override;
    void cancelSignIn() override;

private:
    // Rethrows `failure` as the AccountError the account model shows.
    [[noreturn]] static void rethrowForAccount(std::exception_ptr failure);
    static QCoro::Task<> sendSignOut(APITransport transport, QString sessionToken);

    std::shared_ptr<AccountEventStream> events_;
    std::shared_ptr<APIClient> api_;
    PresentWebSignIn presentWebSignIn_;
    CancelWebSignIn cancelWebSignIn_;
};

} // namespace corvelle
