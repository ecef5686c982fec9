#pragma once

#include "CorvelleEngine/API/AccountClient.h"
#include "CorvelleEngine/API/RewriteClient.h"
#include "CorvelleEngine/API/WebAuthenticationPresenter.h"

#include <QDateTime>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace corvelle {

// The one way to the rewrite service: builds the whole service client once and hands out the
// rewrite provider and the account service, which share one API client and so one session. Main
// thread only; the application makes one when it starts and keeps it.
class CorvelleAPI {
public:
    // The live client: the process environment's address, the shared session, the secret store,
    // the system clocks and the platform's browser sign-in. Reads nothing from the network or the
    // secret store yet.
    CorvelleAPI();
    // The same wiring with every outside dependency given. `clock` times the network limits;
    // `cancelWebSignIn` ends a presentation that waits.
    CorvelleAPI(APIConfiguration configuration, QNetworkAccessManager* session,
                std::shared_ptr<SessionTokenStoring> tokens, APITransport::MakeRequestID makeRequestID,
                SessionManager::Now now, AccountClient::PresentWebSignIn presentWebSignIn,
                std::shared_ptr<Clock> clock, AccountClient::CancelWebSignIn cancelWebSignIn = {});

    const std::shared_ptr<RewriteClient>& rewrites() const { return rewrites_; }
    const std::shared_ptr<AccountClient>& account() const { return account_; }
    // The live client's sign-in presenter (through which the user cancels a waiting sign-in);
    // none when the sign-in presentation was given.
    WebAuthenticationPresenter* signInPresenter() const { return presenter_.get(); }

    // The process's one HTTP session, made on first use (on the main thread): no cache, no
    // cookies kept, redirects only within the same origin.
    static QNetworkAccessManager* sharedSession();
    // POST /v1/session/refresh with the session token, on the given transport.
    static QCoro::Task<APISession> refreshSession(APITransport transport, QString sessionToken);

private:
    std::shared_ptr<WebAuthenticationPresenter> presenter_;
    std::shared_ptr<RewriteClient> rewrites_;
    std::shared_ptr<AccountClient> account_;
};

} // namespace corvelle
