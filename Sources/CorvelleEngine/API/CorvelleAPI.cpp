/*
 * Assembles the service client: one transport, a session manager that refreshes through it, one
 * APIClient over both, and the rewrite and account clients that share it. The live constructor
 * gathers the platform's dependencies, builds a second object through the other constructor and
 * takes over its two clients. Requests of the live client run on one lazily made network manager
 * that belongs to the application object.
 */
#include "CorvelleEngine/API/CorvelleAPI.h"

#include "CorvellePlatform/Platform.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace corvelle {

namespace {
// A jar that keeps nothing, so no cookie is ever sent or stored.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    // False tells Qt that the jar took nothing, so cookies in an answer are dropped.
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};
} // namespace

QNetworkAccessManager* CorvelleAPI::sharedSession() {
    // Outlives every client, since in-flight requests may; it ends with the application object,
    // which stops its requests and its thread before the process exits.
    static QNetworkAccessManager* session = [] {
        // The application object must exist by the first call, since it becomes the parent that
        // deletes the manager. The pointer is made once and is not renewed after that.
        auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setCookieJar(new NoCookies(manager));
        manager->setCache(nullptr);
        // Applies to requests without a policy of their own; HTTPExchange sets a manual one on
        // each request it sends.
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        return manager;
    }();
    return session;
}

QCoro::Task<APISession> CorvelleAPI::refreshSession(APITransport transport, QString sessionToken) {
    const APIRequest request =
        transport.makeRequest("POST", QStringLiteral("/v1/session/refresh"), QByteArray(), sessionToken);
    // Outside the try, so a refused or failed request keeps its own APIFailure and only a 2xx body
    // that does not decode becomes badResponse.
    const QByteArray answer = co_await transport.data(request);
    try {
        co_return APIJSON::decode<APISession>(answer);
    } catch (const std::exception&) {
    }
    throw APIFailure::badResponse(QStringLiteral("a session that does not follow the contract"));
}

CorvelleAPI::CorvelleAPI() {
    const Platform& platform = Platform::current();
    presenter_ = std::make_shared<WebAuthenticationPresenter>(platform.webAuthentication, platform.monotonic);
    // The account client stores both functions and may be held elsewhere for longer than this
    // object. With a weak pointer they do not keep the presenter alive: once it is gone, a sign-in
    // fails as cancelled and a cancel does nothing.
    std::weak_ptr<WebAuthenticationPresenter> presenter = presenter_;
    AccountClient::PresentWebSignIn present = [presenter](QUrl url) -> QCoro::Task<QUrl> {
        if (auto live = presenter.lock())
            return live->present(std::move(url));
        throw AccountError::cancelled();
    };
    AccountClient::CancelWebSignIn cancel = [presenter] {
        if (auto live = presenter.lock())
            live->cancel();
    };
    CorvelleAPI wired(APIConfiguration::live(APIConfiguration::processEnvironment()), sharedSession(),
                      std::make_shared<KeychainSessionTokens>(), &APITransport::liveRequestID,
                      &QDateTime::currentDateTimeUtc, std::move(present), platform.monotonic,
                      std::move(cancel));
    // The temporary has no presenter of its own, so these two clients are all there is to take
    // over; presenter_ was set above.
    rewrites_ = std::move(wired.rewrites_);
    account_ = std::move(wired.account_);
}

CorvelleAPI::CorvelleAPI(APIConfiguration configuration, QNetworkAccessManager* session,
                         std::shared_ptr<SessionTokenStoring> tokens,
                         APITransport::MakeRequestID makeRequestID, SessionManager::Now now,
                         AccountClient::PresentWebSignIn presentWebSignIn, std::shared_ptr<Clock> clock,
                         AccountClient::CancelWebSignIn cancelWebSignIn) {
    auto events = std::make_shared<AccountEventStream>();
    const APITransport transport(std::move(configuration), session, std::move(makeRequestID),
                                 std::move(clock));
    // The refresh function carries its own copy of the transport and calls it directly, because
    // the APIClient is only built afterwards, on top of this session manager. The plain events
    // pointer has to be taken before events is moved below.
    auto sessions = std::make_shared<SessionManager>(
        std::move(tokens),
        [transport](QString sessionToken) { return refreshSession(transport, std::move(sessionToken)); },
        std::move(now), events.get());
    auto api = std::make_shared<APIClient>(transport, std::move(sessions));
    // Copies api, which the next statement moves away, so these two must stay in this order.
    rewrites_ = std::make_shared<RewriteClient>(api);
    account_ = std::make_shared<AccountClient>(std::move(events), std::move(api), std::move(presentWebSignIn),
                                               std::move(cancelWebSignIn));
}

} // namespace corvelle
