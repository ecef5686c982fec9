#pragma once

#include "CorvellePlatform/DesktopWindows.h"

#include <QRectF>
#include <vector>

namespace corvelle {

// Windows a test lays out: nothing is known and nothing is active until it says so.
class ScriptedDesktopWindows final : public DesktopWindows {
    Q_OBJECT
public:
    std::optional<WindowID> activeWindow() const override { return active_; }
    std::optional<WindowID> windowAt(int32_t processIdentifier, QPointF point) const override {
        // The last added is the topmost.
        for (auto window = windows_.rbegin(); window != windows_.rend(); ++window)
            if (window->process == processIdentifier && window->frame.contains(point))
                return window->id;
        return std::nullopt;
    }

    // Control: a window of the process with its frame in screen space, above those added before.
    void add(WindowID id, int32_t processIdentifier, QRectF frame) {
        windows_.push_back({id, processIdentifier, frame});
    }
    // Emits activeWindowChanged when the value changes.
    void activate(std::optional<WindowID> window) {
        if (window == active_)
            return;
        active_ = window;
        emit activeWindowChanged();
    }

private:
    struct Window {
        WindowID id;
        int32_t process;
        QRectF frame;
    };
    std::optional<WindowID> active_;
    std::vector<Window> windows_;
};

} // namespace corvelle
