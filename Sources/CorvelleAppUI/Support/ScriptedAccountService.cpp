#include "CorvelleAppUI/Support/ScriptedAccountService.h"

#include "CorvellePlatform/Platform.h"

#include <chrono>

namespace corvelle {

ScriptedAccountService::ScriptedAccountService(AccountProfile profile) : profile_(std::move(profile)) {
    events_.finish();
}

QCoro::Task<bool> ScriptedAccountService::hasSession() {
    co_return true;
}

QCoro::Task<SignInOutcome> ScriptedAccountService::signIn(SignInMethod) {
    // The clock is kept alive by the installed platform for as long as the wait lasts.
    const std::shared_ptr<Clock> clock = Platform::current().boottime;
    co_await clock->sleep(std::chrono::milliseconds(900));
    co_return SignInOutcome::existingAccount;
}

QCoro::Task<AccountProfile> ScriptedAccountService::profile() {
    co_return profile_;
}

QCoro::Task<> ScriptedAccountService::signOut() {
    co_return;
}

QCoro::Task<> ScriptedAccountService::deleteAccount() {
    co_return;
}

} // namespace corvelle
