#include "CorvelleEngine/API/SessionManager.h"

#include "CorvelleEngine/API/APIFailure.h"
#include "CorvelleEngine/API/APILog.h"
#include "CorvelleShared/Account/AccountService.h"
#include "CorvelleShared/Account/KeychainStore.h"

#include <coroutine>
#include <vector>

namespace corvelle {

QCoro::Task<bool> KeychainSessionTokens::hasSessionToken() {
    return KeychainStore::hasSessionToken();
}
QCoro::Task<std::optional<QString>> KeychainSessionTokens::sessionToken() {
    return KeychainStore::sessionToken();
}
QCoro::Task<bool> KeychainSessionTokens::saveSessionToken(QString token) {
    return KeychainStore::saveSessionToken(std::move(token));
}
QCoro::Task<bool> KeychainSessionTokens::deleteSessionToken() {
    return KeychainStore::deleteSessionToken();
}

// One refresh exchange and everyone waiting for its outcome.
struct SessionManager::Refresh {
    // Shared by the waiting frame and the refresh: waking one waiter may cancel (and so end)
    // another one still in the list being woken.
    struct Waiter {
        std::coroutine_handle<> handle;
        bool resumed = false;
        bool cancelled = false;
    };
    struct Wait {
        Refresh* refresh; // the waiting frame keeps it alive
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const noexcept { return refresh->done; }
        void await_suspend(std::coroutine_handle<> handle) {
            waiter->handle = handle;
            refresh->waiters.push_back(waiter);
        }
        void await_resume() const noexcept {}
    };

    bool done = false;
    std::optional<QString> token;
    std::exception_ptr error;
    std::vector<std::shared_ptr<Waiter>> waiters;

    void settle(std::optional<QString> accessToken, std::exception_ptr failure) {
        done = true;
        token = std::move(accessToken);
        error = std::move(failure);
        // A resumed waiter may run anything, even a new refresh; it only sees a settled one here.
        const auto woken = std::move(waiters);
        waiters.clear();
        for (const auto& waiter : woken) {
            if (waiter->resumed)
                continue;
            waiter->resumed = true;
            waiter->handle.resume();
        }
    }
};

SessionManager::SessionManager(std::shared_ptr<SessionTokenStoring> tokens, RefreshSession refreshSession,
                               Now now, QPointer<AccountEventStream> events)
    : tokens_(std::move(tokens)), refreshSession_(std::move(refreshSession)), now_(std::move(now)),
      events_(std::move(events)) {}

QCoro::Task<> SessionManager::begin(APISession session) {
    auto self = shared_from_this(); // alive while the secret store saves
    const long long number = ++sessionNumber_;
    // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
    auto save = tokens_->saveSessionToken(session.sessionToken);
    if (!co_await save)
        throw APIFailure::badResponse(QStringLiteral("the keyring did not save the session"));
    // Signed out (or in again) while the token was being saved: this session is over already.
    if (sessionNumber_ == number)
        access_ = Access{session.accessToken, session.accessTokenExpiresAt};
}

QCoro::Task<> SessionManager::removeStoredToken(std::shared_ptr<SessionTokenStoring> tokens) {
    auto removal = tokens->deleteSessionToken();
    co_await removal;
}

void SessionManager::end() {
    ++sessionNumber_;
    access_.reset();
    // The secret store runs its operations in order: nothing asked later still finds the token.
    removeStoredToken(tokens_);
}

void SessionManager::expire() {
    end();
    announceSignedOut();
}

void SessionManager::expireIfCurrent(const QString& accessToken) {
    if (access_ && access_->token == accessToken)
        expire();
}

void SessionManager::announceSignedOut() {
    if (events_)
        events_->yield(AccountEvent::signedOut());
}

std::optional<QString> SessionManager::currentToken(const std::optional<QString>& rejected) const {
    if (!access_ || (rejected && *rejected == access_->token))
        return std::nullopt;
    if (now_() < access_->expiresAt.addSecs(-expiryMarginSeconds))
        return access_->token;
    return std::nullopt;
}

QCoro::Task<QString> SessionManager::refreshed(CancellationToken token) {
    auto self = shared_from_this(); // alive while this call waits
    std::shared_ptr<Refresh> refresh = refreshing_;
    if (!refresh) {
        refresh = std::make_shared<Refresh>();
        refreshing_ = refresh;
        // Not a child of this call: it stores its result even when the caller is cancelled.
        performRefresh(self, refresh, sessionNumber_);
    }
    auto joined = join(std::move(refresh), std::move(token));
    co_return co_await joined;
}

QCoro::Task<QString> SessionManager::join(std::shared_ptr<Refresh> refresh, CancellationToken token) {
    if (!refresh->done) {
        if (token.isCancelled())
            throw RequestCancelled();
        const auto waiter = std::make_shared<Refresh::Waiter>();
        const auto callback = token.onCancel([waiter] {
            if (waiter->resumed)
                return;
            waiter->resumed = true;
            waiter->cancelled = true;
            waiter->handle.resume();
        });
        // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
        Refresh::Wait wait{refresh.get(), waiter};
        co_await wait;
        token.removeCallback(callback);
        if (waiter->cancelled) {
            std::erase(refresh->waiters, waiter);
            throw RequestCancelled();
        }
    }
    if (refresh->error)
        std::rethrow_exception(refresh->error);
    // A copy: QCoro moves from an lvalue given to co_return, and every waiter reads this token.
    co_return QString(*refresh->token);
}

QCoro::Task<> SessionManager::performRefresh(std::shared_ptr<SessionManager> self,
                                             std::shared_ptr<Refresh> refresh, long long number) {
    std::optional<QString> accessToken;
    std::exception_ptr failure;
    try {
        auto read = self->tokens_->sessionToken();
        const std::optional<QString> sessionToken = co_await read;
        if (self->sessionNumber_ != number) {
            // Signed out, in again or expired while the token was read.
            if (!self->access_)
                throw APIFailure::signedOut();
            accessToken = self->access_->token;
        } else if (!sessionToken) {
            self->announceSignedOut();
            throw APIFailure::signedOut();
        }
        if (!accessToken) {
            auto exchange = self->refreshSession_(*sessionToken);
            const APISession session = co_await exchange;
            if (self->sessionNumber_ == number) {
                auto save = self->tokens_->saveSessionToken(session.sessionToken);
                if (!co_await save) {
                    // Not used either: a session kept only in memory would be gone at the next start.
                    qCWarning(apiLog, "the secret store did not save the refreshed session");
                    throw APIFailure::badResponse(QStringLiteral("the keyring did not save the session"));
                }
            }
            if (self->sessionNumber_ == number) {
                self->access_ = Access{session.accessToken, session.accessTokenExpiresAt};
                accessToken = session.accessToken;
            } else if (self->access_) {
                // Signed out, in again or expired meanwhile: the answer belongs to an old session.
                accessToken = self->access_->token;
            } else {
                throw APIFailure::signedOut();
            }
        }
    } catch (const APIFailure& error) {
        if (error.isUnauthorized()) {
            if (self->sessionNumber_ == number)
                self->expire();
            failure = std::make_exception_ptr(APIFailure::signedOut());
        } else {
            if (error.kind() != APIFailure::Kind::signedOut)
                qCInfo(apiLog, "refreshing the session failed: %s",
                       error.kind() == APIFailure::Kind::network ? "network" : "bad or refused answer");
            failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self->refreshing_ == refresh)
        self->refreshing_.reset();
    refresh->settle(std::move(accessToken), std::move(failure));
}

} // namespace corvelle
