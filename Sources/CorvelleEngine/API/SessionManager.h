#pragma once

#include "CorvelleEngine/API/APIContract.h"
#include "CorvellePlatform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

class AccountEventStream;

// Where the long-lived session token is kept between runs. Asynchronous, as the secret store
// behind it is: operations complete on the main thread in the order they were started.
class SessionTokenStoring {
public:
    virtual ~SessionTokenStoring() = default;
    virtual QCoro::Task<bool> hasSessionToken() = 0;
    virtual QCoro::Task<std::optional<QString>> sessionToken() = 0;
    // True on success.
    virtual QCoro::Task<bool> saveSessionToken(QString token) = 0;
    // True when none is left, also when there was none.
    virtual QCoro::Task<bool> deleteSessionToken() = 0;
};

// The store in use: the user's secret store (KeychainStore).
class KeychainSessionTokens final : public SessionTokenStoring {
public:
    QCoro::Task<bool> hasSessionToken() override;
    QCoro::Task<std::optional<QString>> sessionToken() override;
    QCoro::Task<bool> saveSessionToken(QString token) override;
    QCoro::Task<bool> deleteSessionToken() override;
};

// Owns the two tokens: the stored session token, used only to ask for a fresh session, and the
// short-lived access token, kept in memory, that authorises the service's requests. One refresh
// runs at a time however many requests wait for it; a session the service rejects ends with
// `signedOut` on the account events. Main thread only: work that waits (for the service or the
// secret store) re-checks the session number before it stores anything.
class SessionManager : public std::enable_shared_from_this<SessionManager> {
public:
    using RefreshSession = std::function<QCoro::Task<APISession>(QString sessionToken)>;
    using Now = std::function<QDateTime()>;

    // An access token counts as expired this long before the time the service gave.
    static constexpr qint64 expiryMarginSeconds = 60;

    SessionManager(std::shared_ptr<SessionTokenStoring> tokens, RefreshSession refreshSession, Now now,
                   QPointer<AccountEventStream> events);

    SessionTokenStoring& tokens() const { return *tokens_; }
    long long sessionNumber() const { return sessionNumber_; }

    // Starts a new local session after sign-in. Throws APIFailure::badResponse when the session
    // token cannot be saved; the cached access token is then left as it was.
    QCoro::Task<> begin(APISession session);
    // Ends the local session without an event (sign-out, account deletion): the access token is
    // dropped at once, the removal of the stored token is started and not awaited.
    void end();
    // Ends the local session because the service rejected it, and announces it.
    void expire();
    // expire() when `accessToken` is still the cached one.
    void expireIfCurrent(const QString& accessToken);
    // The cached access token while it is valid and is not `rejected`.
    std::optional<QString> currentToken(const std::optional<QString>& rejected = std::nullopt) const;
    // An access token from a refresh, joining the refresh in progress. Throws APIFailure
    // (signedOut when there is no usable session) or RequestCancelled when `token` is cancelled;
    // the refresh itself goes on and stores its result.
    QCoro::Task<QString> refreshed(CancellationToken token = {});
    QCoro::Task<std::optional<QString>> storedSessionToken() const { return tokens_->sessionToken(); }

private:
    struct Refresh;
    static QCoro::Task<> performRefresh(std::shared_ptr<SessionManager> self,
                                        std::shared_ptr<Refresh> refresh, long long sessionNumber);
    static QCoro::Task<> removeStoredToken(std::shared_ptr<SessionTokenStoring> tokens);
    static QCoro::Task<QString> join(std::shared_ptr<Refresh> refresh, CancellationToken token);
    void announceSignedOut();

    struct Access {
        QString token;
        QDateTime expiresAt;
    };

    std::shared_ptr<SessionTokenStoring> tokens_;
    RefreshSession refreshSession_;
    Now now_;
    QPointer<AccountEventStream> events_;
    std::optional<Access> access_;
    std::shared_ptr<Refresh> refreshing_;
    long long sessionNumber_ = 0;
};

} // namespace corvelle
