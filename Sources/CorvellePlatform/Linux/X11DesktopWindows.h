#pragma once

#include "CorvellePlatform/DesktopWindows.h"
#include "CorvellePlatform/Subscription.h"

namespace corvelle {

// The X display's windows: the window manager's _NET_ACTIVE_WINDOW, watched on the root window,
// and its clients by _NET_WM_PID. Without an X display nothing is known and nothing changes.
class X11DesktopWindows final : public DesktopWindows {
    Q_OBJECT
public:
    X11DesktopWindows();

    std::optional<WindowID> activeWindow() const override;
    std::optional<WindowID> windowAt(int32_t processIdentifier, QPointF point) const override;

private:
    Subscription watch_;
};

} // namespace corvelle
