#pragma once

#include "CorvelleShared/Account/AccountModel.h"

#include <memory>

namespace corvelle {

// The sample account of the snapshot scenes.
namespace AccountSamples {

// Emil Sandoe, id "usr_sample", without a team. A new value on every call.
AccountProfile profile();

// A new account model in `state` over a new ScriptedAccountService, whose profile is the one of a
// signed-in state, else profile(). It is not started: its state stays as given until a view
// calls one of its operations, which then reach the scripted service. Opening an address does
// nothing.
std::unique_ptr<AccountModel> model(const AccountState& state, bool createdAccount);

} // namespace AccountSamples
} // namespace corvelle
