#pragma once

#include "CorvelleShared/Account/AccountService.h"

namespace corvelle {

// The account service of the snapshot scenes: it always has a session, hands out its one
// profile, pushes no events, and a sign-in ends as an existing account after 0.9 s of the
// platform's continuous clock. Nothing reaches the network or the secret store. Main thread only.
class ScriptedAccountService final : public AccountService {
public:
    explicit ScriptedAccountService(AccountProfile profile);

    const AccountProfile& storedProfile() const { return profile_; }

    QCoro::Task<bool> hasSession() override;
    // Already finished, without an event.
    AccountEventStream* events() override { return &events_; }
    QCoro::Task<SignInOutcome> signIn(SignInMethod method) override;
    QCoro::Task<AccountProfile> profile() override;
    QCoro::Task<> signOut() override;
    QCoro::Task<> deleteAccount() override;

private:
    AccountProfile profile_;
    AccountEventStream events_;
};

} // namespace corvelle
