/*
 * Holds one X connection for the object's lifetime; both queries use it unchecked, so
 * isConnected() must be true first.
 */
#include "X11Probe.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace corvelle::testing {

namespace {
Display* connection(void* display) {
    return static_cast<Display*>(display);
}
} // namespace

X11Probe::X11Probe(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

X11Probe::~X11Probe() {
    if (display_)
        XCloseDisplay(connection(display_));
}

bool X11Probe::isShaped(long window) const {
    // Stays zero if the server lacks the shape extension, so the window counts as unshaped.
    int bounding = 0, clip = 0, bx = 0, by = 0, cx = 0, cy = 0;
    unsigned bw = 0, bh = 0, cw = 0, ch = 0;
    XShapeQueryExtents(connection(display_), Window(window), &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy,
                       &cw, &ch);
    return bounding != 0;
}

bool X11Probe::isCompositorSelectionOwned() const {
    Display* d = connection(display_);
    // False creates a missing atom; None here would raise BadAtom.
    return XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != None;
}

} // namespace corvelle::testing
