/*
 * Controls which parts of a window take input and who holds the keyboard focus, by talking to the
 * X server directly. On other platforms the setters do nothing and each focus query gives a fixed
 * answer. The value from keyboardFocusHolder() is meant to be handed back to
 * returnKeyboardFocus().
 */
#include "CorvellePlatform/WindowInput.h"

#include "CorvellePlatform/Linux/X11Desktop.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <algorithm>
#include <vector>

namespace corvelle {

namespace {
// Qt's own connection to the X server, or none off X.
Display* qtDisplay() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}
} // namespace

void setWindowInputRegion(QWidget& window, const QRegion& region) {
    Display* display = qtDisplay();
    if (!display)
        return;
    // The input shape is in device pixels of the native window.
    const qreal ratio = window.windowHandle() ? window.windowHandle()->devicePixelRatio() : 1;
    std::vector<XRectangle> rectangles;
    for (const QRect& r : region) {
        // Rounds outwards, so no partly covered pixel is lost: at ratio 1.5, x 3 and width 5 span
        // 4.5 to 12 and become x 4, width 8.
        const QRect pixels =
            QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
        rectangles.push_back(
            {short(pixels.x()), short(pixels.y()), ushort(pixels.width()), ushort(pixels.height())});
    }
    // ShapeSet replaces the previous shape, so the region must be complete each time; an empty one
    // leaves the window no input area at all.
    XShapeCombineRectangles(display, Window(window.winId()), ShapeInput, 0, 0, rectangles.data(),
                            int(rectangles.size()), ShapeSet, Unsorted);
    // Xlib buffers requests; this sends them now.
    XFlush(display);
}

void keepWindowContentInPlace(QWidget& window) {
    Display* display = qtDisplay();
    if (!display)
        return;
    XSetWindowAttributes attributes{};
    // On a resize the server then keeps the old pixels where they are on the screen instead of
    // discarding them, which is the default.
    attributes.bit_gravity = StaticGravity;
    XChangeWindowAttributes(display, Window(window.winId()), CWBitGravity, &attributes);
    XFlush(display);
}

quintptr keyboardFocusHolder() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    return quintptr(X11Desktop::inputFocus().value_or(0));
}

bool holdsKeyboardFocus(const QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    const QWindow* native = window.windowHandle();
    // An unknown focus is an empty optional, which equals no window id.
    return native && X11Desktop::inputFocus() == native->winId();
}

bool ownWindowHoldsKeyboardFocus() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const auto focus = X11Desktop::inputFocus();
    if (!focus || *focus == 0)
        return false;
    const QWindowList windows = QGuiApplication::allWindows();
    // handle() is tested first because winId() would create a native window for a QWindow that has
    // none yet.
    return std::any_of(windows.begin(), windows.end(),
                       [&](const QWindow* window) { return window->handle() && window->winId() == *focus; });
}

void returnKeyboardFocus(quintptr holder) {
    // Zero stands for no known holder and is ignored.
    if (holder && QGuiApplication::platformName() == QLatin1String("xcb"))
        X11Desktop::setInputFocus(holder);
}

} // namespace corvelle
