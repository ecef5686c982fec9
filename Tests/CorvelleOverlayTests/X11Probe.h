#pragma once

#include <string>

namespace corvelle::testing {

// Questions an on-screen test asks the X server directly, over a connection of its own (Xlib
// stays out of the test files: its macros clash with GoogleTest's names).
class X11Probe {
public:
    explicit X11Probe(const std::string& display);
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool isConnected() const { return display_ != nullptr; }
    // Whether the window has a bounding shape (shows less than its rectangle).
    bool isShaped(long window) const;
    // Whether anyone owns the compositing manager's selection of screen 0 (one runs).
    bool isCompositorSelectionOwned() const;

private:
    void* display_ = nullptr;
};

} // namespace corvelle::testing
