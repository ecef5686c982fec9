#pragma once

#include "CorvellePlatform/Keyboard.h"

#include <optional>

struct _XDisplay;

namespace corvelle {

// Key strokes through the XTest extension and the held keys through XQueryKeymap, on a
// connection of its own to the X server named by $DISPLAY (opened on first use). Without an X
// server nothing is held and nothing can be posted.
class X11Keyboard final : public Keyboard {
public:
    X11Keyboard() = default;
    ~X11Keyboard() override;
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    std::uint64_t modifierFlags() override;
    PostResult postCommand(Qt::Key key, std::int32_t targetProcess) override;

    // The process of the window that has the keyboard focus, by its _NET_WM_PID (looked up on the
    // window or the nearest ancestor that has one). Nothing when it cannot be told for sure: no
    // focus window, no process property, a window of another host, or a window manager whose
    // active window belongs to another process.
    std::optional<std::int32_t> focusedProcess();

private:
    _XDisplay* display();

    _XDisplay* display_ = nullptr;
    bool opened_ = false;
};

} // namespace corvelle
