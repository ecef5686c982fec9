#pragma once

#include "CorvellePlatform/Subscription.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace corvelle {

// The few questions the platform layer asks the X server about other applications' windows,
// over a connection of its own (Xlib stays out of every other header). Every question answers
// nothing when there is no X display. Main thread only.
namespace X11Desktop {

struct WindowClass {
    QString instance;
    QString name;
};

// Whether an X display can be reached.
bool isAvailable();
// The process of the window the window manager reports as active (_NET_ACTIVE_WINDOW and its
// _NET_WM_PID); nothing without a window manager that says so.
std::optional<int32_t> activeWindowProcess();
// The active window (_NET_ACTIVE_WINDOW), 0 while none is; nothing when the window manager does
// not say.
std::optional<unsigned long> activeWindow();
// Calls `changed` from the event loop each time the window manager names another active window
// (_NET_ACTIVE_WINDOW), until the subscription ends. Nothing happens without an X display.
Subscription watchActiveWindow(std::function<void()> changed);
// Calls `changed` from the event loop each time a top-level window moves, resizes, is restacked,
// appears or goes, until the subscription ends. Nothing happens without an X display.
Subscription watchTopLevelWindows(std::function<void()> changed);
// A top-level window of the process (by _NET_WM_PID): a managed client when a window manager
// lists them, else a child of the root window.
std::optional<unsigned long> windowOfProcess(int32_t processIdentifier);
// Every such window of the process, in the window manager's order.
std::vector<unsigned long> windowsOfProcess(int32_t processIdentifier);
// The topmost shown such window of the process whose frame holds the point (root-window pixels).
std::optional<unsigned long> windowAt(int32_t processIdentifier, QPoint pixel);
// The window's title (_NET_WM_NAME, else WM_NAME).
std::optional<QString> windowTitle(unsigned long window);
// Where the window's toolkit has its origin, in root-window pixels: the window's top left, moved
// past the shadow a client-side decorated window draws around itself (_GTK_FRAME_EXTENTS).
std::optional<QPoint> contentOrigin(unsigned long window);
std::optional<QString> gtkApplicationID(unsigned long window);
std::optional<WindowClass> windowClass(unsigned long window);
// The root window's size in pixels.
std::optional<QRect> rootGeometry();
// The window that has the keyboard focus (0 while none has), and setting it back to one that
// had it; a window that has gone since is passed over. Done when this returns.
std::optional<unsigned long> inputFocus();
void setInputFocus(unsigned long window);
// What `area` (root-window pixels) leaves free of the edges that shown top-level windows reserve
// for themselves (a panel's _NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT): the work area a window
// manager would compute, read from the windows themselves for when none does. `area` itself
// when nothing is reserved or there is no X display.
QRect freeOfReservedEdges(const QRect& area);

// The processes of the windows the window manager lists as its clients (_NET_CLIENT_LIST), in
// its order, one entry a window: only ordinary application windows (no docks, desktops, menus or
// windows kept off the task bar), and only windows that name their process (_NET_WM_PID).
std::vector<int32_t> clientWindowProcesses();
// Calls `changed` from the event loop each time the window manager's client list changes (a
// window opens or closes), until the subscription ends. Nothing happens without an X display.
Subscription watchClientList(std::function<void()> changed);

} // namespace X11Desktop

} // namespace corvelle
