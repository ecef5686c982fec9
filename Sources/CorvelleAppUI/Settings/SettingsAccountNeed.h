#pragma once

#include "CorvelleShared/Account/AccountState.h"

#include <optional>

namespace corvelle {

// What the account lacks before suggestions can run.
enum class SettingsAccountNeed { signIn };

// Signed out needs a sign-in; signed in, loading and unavailable need nothing.
std::optional<SettingsAccountNeed> settingsAccountNeed(const AccountState& state);

} // namespace corvelle
