/*
 * Turns the account's state into an optional need, empty for every kind but signed out.
 */
#include "CorvelleAppUI/Settings/SettingsAccountNeed.h"

namespace corvelle {

std::optional<SettingsAccountNeed> settingsAccountNeed(const AccountState& state) {
    if (state.kind() == AccountState::Kind::signedOut)
        return SettingsAccountNeed::signIn;
    return std::nullopt;
}

} // namespace corvelle
