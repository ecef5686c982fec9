#pragma once

#include <QObject>
#include <QPointF>
#include <cstdint>
#include <optional>

namespace corvelle {

// The desktop's top-level application windows as the window manager sees them: which one is
// active, and which one of an application's holds a point. Main thread only.
class DesktopWindows : public QObject {
    Q_OBJECT
public:
    using WindowID = quint64;
    static constexpr WindowID noWindow = 0;

    // The active window, noWindow while none is; nothing when the window manager does not say.
    virtual std::optional<WindowID> activeWindow() const = 0;
    // The topmost shown top-level window of the process whose frame holds the point (screen
    // space); nothing when the desktop lists no such window.
    virtual std::optional<WindowID> windowAt(int32_t processIdentifier, QPointF point) const = 0;

signals:
    // The window manager named another active window.
    void activeWindowChanged();
};

} // namespace corvelle
