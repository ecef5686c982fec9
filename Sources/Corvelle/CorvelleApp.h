#pragma once

#include "AppDelegate.h"

#include <QByteArray>
#include <optional>

namespace corvelle {

// The application's entry: the application object, the system platform installed once, the one
// delegate, the quit signals, and the run from start-up to an orderly end.
class CorvelleApp {
public:
    static int main(int argc, char** argv);

    // The Qt platform plug-in to use instead of the one chosen by the environment: on a Wayland
    // session that also offers X (WAYLAND_DISPLAY and DISPLAY both set) Corvelle runs on XWayland,
    // where its panels can be placed and its X11 services work, unless the user asked for a
    // platform other than Wayland.
    static std::optional<QByteArray> platformOverride(const QByteArray& waylandDisplay,
                                                      const QByteArray& display,
                                                      const QByteArray& qtPlatform);
};

} // namespace corvelle
