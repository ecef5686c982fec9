#pragma once

#include "CorvelleShared/Account/AccountError.h"
#include "CorvelleShared/Account/AccountService.h"
#include "Support/Deferred.h"

#include <deque>
#include <variant>

namespace corvelle::testing {

// An account service whose every answer the test gives, in any order, through the
// deferred answer recorded for each call.
class ScriptedAccountService : public AccountService {
public:
    bool session = false;
    // When set, hasSession waits for the test's answer in sessionCalls instead of `session`.
    bool answerSessionLater = false;
    std::deque<Deferred<bool>> sessionCalls;
    AccountEventStream stream;
    std::deque<Deferred<SignInOutcome>> signInCalls;
    std::deque<SignInMethod> signInMethods;
    std::deque<Deferred<AccountProfile>> profileCalls;
    std::deque<Deferred<std::monostate>> signOutCalls;
    std::deque<Deferred<std::monostate>> deleteCalls;

    QCoro::Task<bool> hasSession() override {
        if (!answerSessionLater)
            co_return session;
        co_return co_await sessionCalls.emplace_back();
    }
    AccountEventStream* events() override { return &stream; }

    QCoro::Task<SignInOutcome> signIn(SignInMethod method) override {
        signInMethods.push_back(method);
        co_return co_await signInCalls.emplace_back();
    }
    QCoro::Task<AccountProfile> profile() override { co_return co_await profileCalls.emplace_back(); }
    QCoro::Task<> signOut() override { co_await signOutCalls.emplace_back(); }
    QCoro::Task<> deleteAccount() override { co_await deleteCalls.emplace_back(); }
    // Ends the sign-ins still waiting, as the browser sign-in's cancel does.
    void cancelSignIn() override {
        for (auto& call : signInCalls)
            if (!call.isSettled())
                call.fail(AccountError::cancelled());
    }

    // Ends every call still waiting, so that no suspended caller outlives the test (the
    // callers keep the service alive while they wait).
    void failUnanswered() {
        for (auto& call : sessionCalls)
            if (!call.isSettled())
                call.resolve(false);
        failAll(signInCalls);
        failAll(profileCalls);
        for (auto& call : signOutCalls)
            if (!call.isSettled())
                call.resolve({});
        failAll(deleteCalls);
    }

private:
    template <typename Calls> static void failAll(Calls& calls) {
        for (auto& call : calls)
            if (!call.isSettled())
                call.fail(AccountError::network(QStringLiteral("test ended")));
    }
};

} // namespace corvelle::testing
