#pragma once

#include "Support/DesktopApp.h"

namespace corvelle::testing {

// The one private desktop of the platform's desktop suite, whichever of its files asks first.
inline DesktopApp* platformDesktopApp() {
    static DesktopApp* const app = registerDesktopApp(/*accessibility=*/false);
    return app;
}

} // namespace corvelle::testing
