/*
 * Finds a process's windows on an X11 display, reads pixels and window properties, and sends
 * synthetic mouse input and close requests. Each function that takes a display name opens its own
 * connection and closes it before returning, so no connection state passes from one call to the
 * next. If the display can't be opened, a call yields an empty or false result, or does nothing.
 * Window ids found by windowsOf can be passed to closeWindow and sizeHints. A drag is pressButton,
 * then movePointer, then releaseButton. The one variable shared between calls is the flag that
 * isKeyGrabbed uses.
 */
#include "DesktopProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <functional>
#include <optional>

namespace corvelle::testing {

namespace {
std::optional<unsigned long> cardinal(Display* display, Window window, Atom property) {
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    // A property that is absent or of another type still returns Success, but with a count of 0,
    // so the count and format must be checked too. Xlib hands back format 32 items as C longs,
    // even where a long is 64 bits, hence the unsigned long read.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &remaining, &data) == Success &&
        data && count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

QString title(Display* display, Window window) {
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    QString text;
    // The length is in 32-bit units, so 1024 reads at most 4096 bytes and a longer title is cut.
    // Without the property the result is an empty string.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &remaining,
                           &data) == Success &&
        data)
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data)
        XFree(data);
    return text;
}
} // namespace

std::vector<ProgramWindow> windowsOf(const std::string& displayName, pid_t process) {
    std::vector<ProgramWindow> found;
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return found;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(display);
    // Visits the tree depth first. A window manager may put a program's window inside a frame, at
    // depth 2 rather than 1, so looking at the root's direct children alone would miss it.
    std::function<void(Window, int)> walk = [&](Window window, int depth) {
        // An empty optional never equals the pid, so a window without the property is passed over,
        // though its children are still searched.
        if (window != root && cardinal(display, window, pidAtom) == static_cast<unsigned long>(process)) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, window, &attributes)) {
                int x = 0, y = 0;
                Window child;
                // A window's own x and y are relative to its parent; translating its origin gives
                // the position on the root window.
                XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
                found.push_back({window, title(display, window),
                                 QRect(x, y, attributes.width, attributes.height),
                                 attributes.map_state == IsViewable});
            }
        }
        // Windows at depth 4 are still recorded above, but their children are not queried.
        if (depth > 3)
            return;
        Window rootReturn, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &rootReturn, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i)
                walk(children[i], depth + 1);
            if (children)
                XFree(children);
        }
    };
    walk(root, 0);
    XCloseDisplay(display);
    return found;
}

QImage grabScreen(const std::string& displayName, QRect area) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return {};
    QImage image;
    // The area must lie within the root window, or the server answers with a BadMatch error
    // instead of an image.
    if (XImage* shot = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(),
                                 unsigned(area.width()), unsigned(area.height()), AllPlanes, ZPixmap)) {
        image = QImage(area.size(), QImage::Format_RGB32);
        // Copies the low 24 bits as red, green and blue, which relies on the visual using that
        // layout, and forces the top byte to opaque.
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                image.setPixel(x, y, QRgb(XGetPixel(shot, x, y)) | 0xff000000u);
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

void closeWindow(const std::string& displayName, unsigned long window) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. It is a request: the program decides how to respond.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
}

namespace {
// An Xlib error handler receives no caller data, so the result has to travel through this
// variable. It is reset before each trial grab.
bool refused = false;
int noteRefusal(Display*, XErrorEvent* error) {
    refused = refused || error->error_code == BadAccess;
    return 0;
}
} // namespace

bool isKeyGrabbed(const std::string& displayName, const char* keysymName, unsigned int modifiers) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return false;
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    refused = false;
    // Under a server grab no other client's request lands between the trial grab and its
    // release, so the program being watched never finds its key taken by the probe.
    XGrabServer(display);
    // Flushes out errors from earlier requests while the previous handler is still installed, so
    // they can't be counted as a refusal.
    XSync(display, False);
    auto* previous = XSetErrorHandler(&noteRefusal);
    XGrabKey(display, code, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    // Errors arrive asynchronously; this waits for the grab's outcome before the handler is put
    // back. BadAccess means another client holds this same key and modifier combination.
    XSync(display, False);
    XSetErrorHandler(previous);
    const bool held = refused;
    // A refused grab leaves nothing to release.
    if (!held)
        XUngrabKey(display, code, modifiers, DefaultRootWindow(display));
    XUngrabServer(display);
    XSync(display, False);
    XCloseDisplay(display);
    return held;
}

void click(const std::string& display, QPoint at, std::chrono::milliseconds settle,
           std::chrono::milliseconds hold) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return;
    XTestFakeMotionEvent(connection, -1, at.x(), at.y(), CurrentTime);
    // The last argument is a delay in milliseconds that the server waits before the event. With
    // settle 50 and hold 80, the press comes 50 ms after the move and the release 80 ms later, so
    // the XSync below returns after about 130 ms.
    XTestFakeButtonEvent(connection, Button1, True, static_cast<unsigned long>(settle.count()));
    XTestFakeButtonEvent(connection, Button1, False, static_cast<unsigned long>(hold.count()));
    XSync(connection, False);
    XCloseDisplay(connection);
}

namespace {
// One short-lived connection per question, as the rest of the probe does.
template <class Do> void withDisplay(const std::string& name, Do&& act) {
    // If this fails, act never runs and the caller's result keeps its initial value. A return
    // inside act leaves only act, so the sync and close still happen.
    Display* display = XOpenDisplay(name.c_str());
    if (!display)
        return;
    act(display);
    XSync(display, False);
    XCloseDisplay(display);
}
} // namespace

// Leaves the button down, so a releaseButton call must follow.
void pressButton(const std::string& display, QPoint at) {
    withDisplay(display, [&](Display* connection) {
        XTestFakeMotionEvent(connection, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(connection, Button1, True, CurrentTime);
    });
}

void movePointer(const std::string& display, QPoint to) {
    withDisplay(display, [&](Display* connection) {
        XTestFakeMotionEvent(connection, -1, to.x(), to.y(), CurrentTime);
    });
}

void releaseButton(const std::string& display) {
    withDisplay(display,
                [](Display* connection) { XTestFakeButtonEvent(connection, Button1, False, CurrentTime); });
}

std::optional<unsigned long> activeWindow(const std::string& displayName) {
    std::optional<unsigned long> active;
    withDisplay(displayName, [&](Display* display) {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        // The window manager keeps this property on the root window. A stored 0 is returned as 0,
        // distinct from the empty result for a missing property.
        if (XGetWindowProperty(display, DefaultRootWindow(display),
                               XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &remaining, &data) == Success &&
            data && count == 1 && format == 32)
            active = *reinterpret_cast<unsigned long*>(data);
        if (data)
            XFree(data);
    });
    return active;
}

SizeHints sizeHints(const std::string& displayName, unsigned long window) {
    SizeHints hints;
    withDisplay(displayName, [&](Display* display) {
        XSizeHints normal{};
        long supplied = 0;
        if (!XGetWMNormalHints(display, window, &normal, &supplied))
            return;
        // Only fields whose flag is set carry meaning; otherwise the hint keeps its default.
        if (normal.flags & PMinSize)
            hints.minimum = QSize(normal.min_width, normal.min_height);
        if (normal.flags & PMaxSize)
            hints.maximum = QSize(normal.max_width, normal.max_height);
    });
    return hints;
}

QColor screenPixel(const std::string& display, QPoint at) {
    // The root window's image holds its inferiors' (of the same depth); nothing composites here.
    const QImage pixel = grabScreen(display, QRect(at, QSize(1, 1)));
    // A failed grab gives an invalid QColor, which callers can tell apart from black.
    return pixel.isNull() ? QColor() : pixel.pixelColor(0, 0);
}

} // namespace corvelle::testing
