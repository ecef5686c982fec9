/*
 * Answers questions about other applications' windows by reading window properties and the window
 * tree over one shared Xlib connection, and reports changes through separate connections. Queries
 * first check display(), then mostly go through atom() and property(), which turn a missing
 * property, a wrong type or a vanished window into an empty vector. Callers turn that into nullopt
 * or a fallback. The watchers share watchRoot(), which ties a connection's socket to the Qt event
 * loop and hands its cleanup to the returned Subscription.
 */
#include "CorvellePlatform/Linux/X11Desktop.h"

#include <QSocketNotifier>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace corvelle::X11Desktop {

namespace {

// Windows of other clients may vanish between two requests; such errors are answers, not
// reasons to end the process (Xlib's default handler exits).
int ignoreErrors(Display*, XErrorEvent*) {
    // The return value is ignored by Xlib; the failed request itself reports the error to its
    // caller through its own result.
    return 0;
}

// Opens the shared connection on first use and keeps it for the life of the process. A failed
// attempt is remembered too: the static then holds null and later calls do not try again.
Display* display() {
    static Display* connection = [] {
        Display* opened = XOpenDisplay(nullptr);
        // Xlib keeps one error handler for the whole process, not one per connection, so this also
        // covers the connections that watchRoot() opens.
        if (opened)
            XSetErrorHandler(ignoreErrors);
        return opened;
    }();
    return connection;
}

// Needs a display, so callers check display() first. False creates a name the server does not know
// yet, so the result can be compared and watched before anyone has set such a property.
Atom atom(const char* name) {
    return XInternAtom(display(), name, False);
}

struct XFreeDeleter {
    void operator()(unsigned char* data) const {
        if (data)
            XFree(data);
    }
};

// A property's items of the given format (32-bit items arrive as longs).
template <typename Item>
std::vector<Item> property(Window window, Atom name, Atom type, long maxItems = 1024) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* raw = nullptr;
    // The length is counted in 32-bit units whatever the item type: 1024 allows 1024 longs, or
    // 4096 bytes for char. Anything beyond that is cut off, which is why window lists are read
    // with 65536.
    if (XGetWindowProperty(display(), window, name, 0, maxItems, False, type, &actualType, &actualFormat,
                           &count, &remaining, &raw) != Success)
        return {};
    std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    // Success alone does not mean there is data: a missing property comes back with type None, and
    // one of another type with its real type and no items.
    if (!raw || actualType == None || count == 0)
        return {};
    const auto* items = reinterpret_cast<const Item*>(raw);
    return std::vector<Item>(items, items + count);
}

// A pid of 0 counts as not stated, so a window that names no process never matches one.
std::optional<int32_t> processOf(Window window) {
    const auto pids = property<unsigned long>(window, atom("_NET_WM_PID"), XA_CARDINAL, 1);
    if (pids.empty() || pids[0] == 0)
        return std::nullopt;
    return static_cast<int32_t>(pids[0]);
}

// Calls `changed` each time the root window sees an event of the mask that `matters` accepts,
// over a connection of its own, so that the questions asked on the shared one never take these
// events out of its queue.
Subscription watchRoot(long mask, std::function<bool(const XEvent&)> matters, std::function<void()> changed) {
    Display* events = XOpenDisplay(nullptr);
    if (!events)
        return {};
    // Event masks belong to each client, so selecting here leaves alone what other connections
    // selected on the root window.
    XSelectInput(events, DefaultRootWindow(events), mask);
    // The selection sits in Xlib's output buffer until flushed; without this the server would not
    // hear of it and the notifier could wait forever.
    XFlush(events);
    auto* notifier = new QSocketNotifier(ConnectionNumber(events), QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated,
                     [events, matters = std::move(matters), changed = std::move(changed)] {
                         bool seen = false;
                         // Empties the queue completely. XPending may move several events from the
                         // socket into Xlib's own queue, and the notifier would not wake again for
                         // those left there.
                         while (XPending(events) > 0) {
                             XEvent event;
                             XNextEvent(events, &event);
                             seen = seen || matters(event);
                         }
                         // One call for the whole batch: a window drag that queued twenty events
                         // gives a single `changed`.
                         if (seen)
                             changed();
                     });
    return Subscription([notifier, events] {
        // The notifier goes first, because closing the display closes the descriptor it watches.
        delete notifier;
        XCloseDisplay(events);
    });
}

Subscription watchRootProperty(const char* name, std::function<void()> changed) {
    if (!display())
        return {};
    // Atoms are the server's: the same on every connection.
    const Atom watched = atom(name);
    return watchRoot(
        PropertyChangeMask,
        [watched](const XEvent& event) {
            // The server reports each write or deletion of the property, even a write of the same
            // value, so `changed` means look again rather than that the value differs.
            return event.type == PropertyNotify && event.xproperty.atom == watched;
        },
        std::move(changed));
}

} // namespace

bool isAvailable() {
    return display() != nullptr;
}

std::optional<int32_t> activeWindowProcess() {
    if (!display())
        return std::nullopt;
    const auto active =
        property<unsigned long>(DefaultRootWindow(display()), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 1);
    // Here None is no answer, since no process can belong to it; activeWindow() passes the same
    // value on as 0.
    if (active.empty() || active[0] == None)
        return std::nullopt;
    return processOf(active[0]);
}

std::optional<unsigned long> activeWindow() {
    if (!display())
        return std::nullopt;
    const auto active =
        property<unsigned long>(DefaultRootWindow(display()), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 1);
    if (active.empty())
        return std::nullopt;
    return active[0];
}

Subscription watchActiveWindow(std::function<void()> changed) {
    return watchRootProperty("_NET_ACTIVE_WINDOW", std::move(changed));
}

Subscription watchTopLevelWindows(std::function<void()> changed) {
    return watchRoot(
        SubstructureNotifyMask,
        [](const XEvent& event) {
            // Restacking arrives as ConfigureNotify. Creation is left out because a new window
            // shows only once it is mapped.
            return event.type == ConfigureNotify || event.type == MapNotify || event.type == UnmapNotify ||
                   event.type == DestroyNotify || event.type == ReparentNotify;
        },
        std::move(changed));
}

std::vector<unsigned long> windowsOfProcess(int32_t processIdentifier) {
    std::vector<unsigned long> windows;
    if (!display())
        return windows;
    const Window root = DefaultRootWindow(display());
    // processOf() gives an optional, and an empty one equals no identifier, so windows without a
    // pid drop out.
    for (unsigned long window : property<unsigned long>(root, atom("_NET_CLIENT_LIST"), XA_WINDOW, 65536))
        if (processOf(window) == processIdentifier)
            windows.push_back(window);
    // The search below also runs when a client list exists but holds no window of this process.
    if (!windows.empty())
        return windows;
    // No window manager lists its clients: the applications' own top-level windows.
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display(), root, &rootReturn, &parent, &children, &count))
        return windows;
    for (unsigned int i = 0; i < count; ++i)
        if (processOf(children[i]) == processIdentifier)
            windows.push_back(children[i]);
    if (children)
        XFree(children);
    return windows;
}

std::optional<unsigned long> windowAt(int32_t processIdentifier, QPoint pixel) {
    if (!display())
        return std::nullopt;
    const Window root = DefaultRootWindow(display());
    auto holds = [&](Window window) {
        XWindowAttributes attributes{};
        int x = 0, y = 0;
        Window child = None;
        // The position in the attributes is relative to the parent, which may be a window
        // manager's frame, hence the translation to the root. A window at x 100 and 50 wide holds
        // 100 to 149.
        return XGetWindowAttributes(display(), window, &attributes) && attributes.map_state == IsViewable &&
               XTranslateCoordinates(display(), window, root, 0, 0, &x, &y, &child) &&
               QRect(x, y, attributes.width, attributes.height).contains(pixel);
    };
    // Topmost first: the stacking list runs from the bottom up.
    const auto stacked = property<unsigned long>(root, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, 65536);
    for (auto window = stacked.rbegin(); window != stacked.rend(); ++window)
        if (processOf(*window) == processIdentifier && holds(*window))
            return *window;
    // Reached without a stacking list or without a hit in it. These windows are not sorted topmost
    // first, so the first one holding the point wins.
    for (unsigned long window : windowsOfProcess(processIdentifier))
        if (holds(window))
            return window;
    return std::nullopt;
}

std::optional<unsigned long> windowOfProcess(int32_t processIdentifier) {
    const auto windows = windowsOfProcess(processIdentifier);
    return windows.empty() ? std::nullopt : std::optional<unsigned long>(windows.front());
}

std::optional<QString> windowTitle(unsigned long window) {
    if (!display())
        return std::nullopt;
    auto bytes = property<char>(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
    // An empty _NET_WM_NAME is treated like a missing one. WM_NAME may be stored under several
    // text types, so its type is left open.
    if (bytes.empty())
        bytes = property<char>(window, XA_WM_NAME, AnyPropertyType);
    if (bytes.empty())
        return std::nullopt;
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

std::optional<QPoint> contentOrigin(unsigned long window) {
    if (!display())
        return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display(), window, DefaultRootWindow(display()), 0, 0, &x, &y, &child))
        return std::nullopt;
    // Left, right, top, bottom.
    const auto shadow = property<unsigned long>(window, atom("_GTK_FRAME_EXTENTS"), XA_CARDINAL, 4);
    // Only a complete set of four counts. A window at (100, 50) with extents 26, 26, 23, 29 gives
    // (126, 73).
    if (shadow.size() == 4) {
        x += int(shadow[0]);
        y += int(shadow[2]);
    }
    return QPoint(x, y);
}

std::optional<QString> gtkApplicationID(unsigned long window) {
    if (!display())
        return std::nullopt;
    const auto bytes = property<char>(window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"));
    if (bytes.empty())
        return std::nullopt;
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

std::optional<WindowClass> windowClass(unsigned long window) {
    if (!display())
        return std::nullopt;
    XClassHint hint{nullptr, nullptr};
    if (!XGetClassHint(display(), window, &hint))
        return std::nullopt;
    // The strings are copied into QStrings before Xlib's own copies are freed below.
    WindowClass result{QString::fromLocal8Bit(hint.res_name ? hint.res_name : ""),
                       QString::fromLocal8Bit(hint.res_class ? hint.res_class : "")};
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return result;
}

std::optional<QRect> rootGeometry() {
    if (!display())
        return std::nullopt;
    const int screen = DefaultScreen(display());
    return QRect(0, 0, DisplayWidth(display(), screen), DisplayHeight(display(), screen));
}

std::optional<unsigned long> inputFocus() {
    if (!display())
        return std::nullopt;
    Window focus = None;
    int revertTo = RevertToNone;
    XGetInputFocus(display(), &focus, &revertTo);
    return focus;
}

void setInputFocus(unsigned long window) {
    // Focus on None would make the server discard key strokes, so a saved "no focus" is not
    // restored.
    if (!display() || window == None)
        return;
    // An error (the window went meanwhile) is ignored; the sync makes the change land before a
    // key stroke sent over another connection.
    XSetInputFocus(display(), Window(window), RevertToParent, CurrentTime);
    XSync(display(), False);
}

QRect freeOfReservedEdges(const QRect& area) {
    const auto root = rootGeometry();
    if (!root)
        return area;
    const Window rootWindow = DefaultRootWindow(display());
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display(), rootWindow, &rootReturn, &parent, &children, &count))
        return area;
    std::unique_ptr<unsigned char, XFreeDeleter> owned(reinterpret_cast<unsigned char*>(children));
    const int width = root->width(), height = root->height();
    int top = area.top(), bottom = area.bottom(), left = area.left(), right = area.right();
    for (unsigned int i = 0; i < count; ++i) {
        // left, right, top, bottom, then where along its edge each reaches (start, end).
        std::vector<unsigned long> strut = property<unsigned long>(children[i], atom("_NET_WM_STRUT_PARTIAL"),
                                                                   XA_CARDINAL, 12);
        if (strut.size() < 12) {
            strut = property<unsigned long>(children[i], atom("_NET_WM_STRUT"), XA_CARDINAL, 4);
            if (strut.size() < 4)
                continue;
            strut.resize(4);
            // The older property has no spans, so each edge gets its full length: on a 1920 by
            // 1080 root, 0 to 1079 for left and right and 0 to 1919 for top and bottom.
            strut.insert(strut.end(), {0, static_cast<unsigned long>(height - 1), 0, static_cast<unsigned long>(height - 1), 0, static_cast<unsigned long>(width - 1), 0,
                                       static_cast<unsigned long>(width - 1)});
        }
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display(), children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        // The cap of 1048576 keeps an oversized value within int, so the arithmetic below cannot
        // overflow on it.
        const auto reserved = [&](int edge) { return int(std::min<unsigned long>(strut[size_t(edge)], 1u << 20)); };
        // Edges are numbered 0 left, 1 right, 2 top, 3 bottom, so the span of edge 3 is in items
        // 10 and 11. Both ends are inclusive.
        const auto along = [&](int edge, int low, int high) {
            // The reserved span overlaps the area's side from low to high.
            return int(strut[size_t(4 + 2 * edge)]) <= high && int(strut[size_t(5 + 2 * edge)]) >= low;
        };
        // Struts are measured from the root's edges, not the area's. A left strut of 48 covers 0
        // to 47, so an area from 0 now starts at 48, while one from 1920 is untouched. With
        // several panels on an edge the deepest counts, not their sum.
        if (reserved(0) > 0 && along(0, area.top(), area.bottom()) && reserved(0) > area.left())
            left = std::max(left, reserved(0));
        if (reserved(1) > 0 && along(1, area.top(), area.bottom()) && width - reserved(1) <= area.right())
            right = std::min(right, width - reserved(1) - 1);
        if (reserved(2) > 0 && along(2, area.left(), area.right()) && reserved(2) > area.top())
            top = std::max(top, reserved(2));
        // QRect's bottom is the last row inside: with height 1080 and a strut of 40, rows 1040 to
        // 1079 are taken and bottom becomes 1039.
        if (reserved(3) > 0 && along(3, area.left(), area.right()) && height - reserved(3) <= area.bottom())
            bottom = std::min(bottom, height - reserved(3) - 1);
    }
    const QRect free(QPoint(left, top), QPoint(right, bottom));
    // Reservations that leave no room cross the edges over and make the rectangle invalid; the
    // caller then gets the whole area back.
    return free.isValid() ? free : area;
}

std::vector<int32_t> clientWindowProcesses() {
    std::vector<int32_t> processes;
    if (!display())
        return processes;
    const Atom typeAtom = atom("_NET_WM_WINDOW_TYPE");
    const Atom normal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const Atom dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    const Atom stateAtom = atom("_NET_WM_STATE");
    const Atom skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    const Window root = DefaultRootWindow(display());
    for (unsigned long window : property<unsigned long>(root, atom("_NET_CLIENT_LIST"), XA_WINDOW, 65536)) {
        // A window without a type is a normal one.
        const auto types = property<unsigned long>(window, typeAtom, XA_ATOM);
        // Only the first type listed is judged, even when a window names several.
        if (!types.empty() && types[0] != normal && types[0] != dialog)
            continue;
        const auto states = property<unsigned long>(window, stateAtom, XA_ATOM);
        if (std::find(states.begin(), states.end(), skipTaskbar) != states.end())
            continue;
        if (auto process = processOf(window))
            processes.push_back(*process);
    }
    return processes;
}

Subscription watchClientList(std::function<void()> changed) {
    return watchRootProperty("_NET_CLIENT_LIST", std::move(changed));
}

} // namespace corvelle::X11Desktop
