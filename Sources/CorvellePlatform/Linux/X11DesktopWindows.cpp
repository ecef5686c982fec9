/*
 * Passes desktop window questions on to X11Desktop when Qt itself runs on xcb, and answers nothing
 * otherwise.
 */
#include "CorvellePlatform/Linux/X11DesktopWindows.h"

#include "CorvellePlatform/Linux/DesktopCoordinates.h"
#include "CorvellePlatform/Linux/X11Desktop.h"

#include <QGuiApplication>

namespace corvelle {

namespace {
// Only the display Qt draws this process's windows on says anything about them.
bool onX11() {
    return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
}
} // namespace

X11DesktopWindows::X11DesktopWindows() {
    // Decided once, here: an object made before the QGuiApplication never gets a watch, although
    // the queries below check the platform on each call.
    if (onX11())
        watch_ = X11Desktop::watchActiveWindow([this] { emit activeWindowChanged(); });
}

std::optional<DesktopWindows::WindowID> X11DesktopWindows::activeWindow() const {
    if (!onX11())
        return std::nullopt;
    return X11Desktop::activeWindow();
}

std::optional<DesktopWindows::WindowID> X11DesktopWindows::windowAt(int32_t processIdentifier,
                                                                    QPointF point) const {
    if (!onX11())
        return std::nullopt;
    // X11Desktop compares root-window pixels, so the point is converted first.
    return X11Desktop::windowAt(processIdentifier, DesktopCoordinates::screenSpaceToPixels(point));
}

} // namespace corvelle
