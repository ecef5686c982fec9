#pragma once

#include "CorvelleUIKit/Environment.h"

namespace corvelle {

// What onboarding hands down its widgets, beside the kit's environment: its snapshot renderer
// stands every page still at its settled frame (on top of the kit's own snapshot flag).
inline const EnvironmentKey<bool> onboardingSnapshotMode{false};

} // namespace corvelle
