#pragma once

#include "CorvelleAppUI/Settings/SettingsPermissionsState.h"
#include "CorvelleUIKit/Environment.h"

#include <optional>

namespace corvelle {

// What the settings pages hand down their widgets, beside the kit's environment.

// False lays a settings page out at its full height without a scroll view.
inline const EnvironmentKey<bool> settingsPageScrolls{true};
// The status rule's inputs in place of the live ones; only the snapshot renderer sets it.
inline const EnvironmentKey<std::optional<SettingsPermissionsState>> settingsPermissionsOverride{
    std::nullopt};

} // namespace corvelle
