#pragma once

#include "CorvelleAppUI/Settings/SettingsAccountNeed.h"

#include <optional>

namespace corvelle {

// The two inputs of the status rule, live or injected by the snapshot renderer.
struct SettingsPermissionsState {
    bool isAccessibilityGranted = false;
    std::optional<SettingsAccountNeed> accountNeed;

    bool operator==(const SettingsPermissionsState&) const = default;
};

} // namespace corvelle
