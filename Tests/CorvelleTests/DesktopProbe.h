#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvelle::testing {

// What a test sees of another program's windows on a private desktop, from outside (its buttons
// are AccessibleApplication's).
struct ProgramWindow {
    unsigned long id = 0;
    QString title;
    QRect geometry; // root coordinates
    bool viewable = false;
};

// Every window of the process (by _NET_WM_PID) on the display, at any depth of the tree.
std::vector<ProgramWindow> windowsOf(const std::string& display, pid_t process);

// Asks the window to close, as the window manager's close button does (WM_DELETE_WINDOW).
void closeWindow(const std::string& display, unsigned long window);

// What the screen shows in the rectangle (root coordinates), as a screenshot takes it.
QImage grabScreen(const std::string& display, QRect area);

// A left click at a point of the screen (root coordinates), as the mouse makes it (XTest): the
// button pressed `settle` after the pointer arrived and let go `hold` later, the X server spacing
// them (at once by default). Returns once the server has taken in the release.
void click(const std::string& display, QPoint at, std::chrono::milliseconds settle = {},
           std::chrono::milliseconds hold = {});
// The left button pressed at a point, the pointer moved to another (without releasing), and
// released (XTest).
void pressButton(const std::string& display, QPoint at);
void movePointer(const std::string& display, QPoint to);
void releaseButton(const std::string& display);

// The window the window manager names active (_NET_ACTIVE_WINDOW), if any.
std::optional<unsigned long> activeWindow(const std::string& display);

// The smallest and largest size the window asks the window manager for (WM_NORMAL_HINTS).
struct SizeHints {
    std::optional<QSize> minimum;
    std::optional<QSize> maximum;
};
SizeHints sizeHints(const std::string& display, unsigned long window);

// The colour on the screen at a point (root coordinates), as the X server holds it; invalid when
// the display cannot be read.
QColor screenPixel(const std::string& display, QPoint at);

// Whether some client holds a passive grab of the key with exactly these modifiers on the root
// window (found by trying to grab it: the server refuses a second grab).
bool isKeyGrabbed(const std::string& display, const char* keysymName, unsigned int modifiers);

} // namespace corvelle::testing
