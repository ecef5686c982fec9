/*
 * Builds a fixed sample profile and account models that run over a scripted service.
 */
#include "CorvelleAppUI/Support/AccountSamples.h"

#include "CorvelleAppUI/Support/ScriptedAccountService.h"

namespace corvelle::AccountSamples {

AccountProfile profile() {
    AccountProfile profile;
    profile.user.id = QStringLiteral("usr_sample");
    profile.user.email = QStringLiteral("emil.sandoe@example.com");
    profile.user.name = QStringLiteral("Emil Sandoe");
    return profile;
}

std::unique_ptr<AccountModel> model(const AccountState& state, bool createdAccount) {
    // Both tests are needed: the profile is dereferenced below, and a signed-in state without one
    // must fall back to the sample.
    const bool signedInWithProfile = state.kind() == AccountState::Kind::signedIn && state.profile();
    auto service =
        std::make_shared<ScriptedAccountService>(signedInWithProfile ? *state.profile() : profile());
    return std::make_unique<AccountModel>(std::move(service), state, createdAccount, [](const QUrl&) {});
}

} // namespace corvelle::AccountSamples
