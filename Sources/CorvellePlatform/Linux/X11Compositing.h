#pragma once

#include "CorvellePlatform/Subscription.h"

#include <functional>

namespace corvelle {

// Whether a compositing manager blends windows on the X display: one owns the selection
// _NET_WM_CM_S<n> of the default screen (the freedesktop window-manager convention) and draws the
// top-level windows itself. Main thread only.
namespace X11Compositing {

// Calls `changed` with the answer at once and again each time a compositing manager starts or
// quits, from the event loop, until the subscription ends. Without an X display or its XFixes
// extension it calls nothing and the subscription is empty.
Subscription watch(std::function<void(bool composited)> changed);

} // namespace X11Compositing

} // namespace corvelle
