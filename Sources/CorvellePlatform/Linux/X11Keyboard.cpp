/*
 * Reads the held modifier keys and sends Control with a letter or digit to the focused
 * application, over one X connection that display() opens on demand. postCommand() resolves the
 * key codes, grabs the server, asks focusedProcess() whether the target has the focus, and only
 * then posts the strokes. focusedProcess() turns windows into process ids through clientProcess(),
 * inside an ErrorTrap because windows can vanish meanwhile. A lookup that stays uncertain yields
 * nothing, which postCommand() reports as focusElsewhere.
 */
#include "CorvellePlatform/Linux/X11Keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

namespace corvelle {

namespace {

// X errors (a window that vanished while it was looked at) are expected here; Xlib's default
// handler would end the process. The trap catches them for its lifetime, on this connection's
// requests, and puts the previous handler back.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        // Errors of earlier requests are flushed out to the previous handler first, so they do not
        // count against this trap.
        XSync(display_, False);
        failed_ = false;
        previous_ = XSetErrorHandler(&ErrorTrap::handle);
    }
    ~ErrorTrap() {
        // Requests are asynchronous: the last errors have to arrive while this handler is still
        // installed, or they would reach the previous one.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool failed() {
        XSync(display_, False);
        return failed_;
    }

private:
    static int handle(Display*, XErrorEvent*) {
        failed_ = true;
        return 0;
    }
    // Static because an Xlib error handler is a plain function without a context pointer. A nested
    // trap would therefore reset the outer one's result.
    static inline bool failed_ = false;
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

// Asks for a single 32-bit item. A missing property, another type or another format gives nothing,
// which callers can tell from a stored 0.
std::optional<unsigned long> cardinalProperty(Display* display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) != Success)
        return std::nullopt;
    std::optional<unsigned long> value;
    // Format-32 properties arrive as longs.
    if (data && (type == XA_CARDINAL || type == XA_WINDOW) && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

std::optional<std::string> stringProperty(Display* display, Window window, Atom property) {
    XTextProperty text{};
    if (!XGetTextProperty(display, window, &text, property) || !text.value)
        return std::nullopt;
    std::string value(reinterpret_cast<const char*>(text.value), text.nitems);
    XFree(text.value);
    return value;
}

std::string hostName() {
    // The array starts zeroed and its last byte is withheld from the call, so the name stays
    // terminated. The empty result of a failure differs from any non-empty WM_CLIENT_MACHINE, so
    // clientProcess() then refuses.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// The process of the client that owns `window`: the _NET_WM_PID of the window or of its nearest
// ancestor below the root that carries one. A client of another host has no process here.
std::optional<std::int32_t> clientProcess(Display* display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(display);
    for (int depth = 0; window != 0 && window != root && depth < 64; ++depth) {
        if (const auto pid = cardinalProperty(display, window, pidAtom)) {
            // The nearest window with the property decides: an id of 0 or one beyond 32 signed
            // bits ends the search instead of passing it on to the parent.
            if (*pid == 0 || *pid > static_cast<unsigned long>(INT32_MAX))
                return std::nullopt;
            // _NET_WM_PID names a process of the host in WM_CLIENT_MACHINE, which may be another.
            if (const auto machine = stringProperty(display, window, XA_WM_CLIENT_MACHINE);
                machine && *machine != hostName())
                return std::nullopt;
            return static_cast<std::int32_t>(*pid);
        }
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &childCount))
            return std::nullopt;
        if (children)
            XFree(children);
        window = parent;
    }
    return std::nullopt;
}

std::optional<KeySym> keySymbol(Qt::Key key) {
    // Both ranges run in the same order on either side: Qt::Key_V lies 21 past Qt::Key_A and gives
    // XK_a + 21, which is XK_v. Other keys have no symbol here, so postCommand() fails for them.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + (key - Qt::Key_0);
    return std::nullopt;
}

std::uint64_t modifierOf(KeySym symbol) {
    switch (symbol) {
    case XK_Shift_L:
    case XK_Shift_R:
        return Keyboard::shift;
    case XK_Control_L:
    case XK_Control_R:
        return Keyboard::control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
    case XK_Mode_switch:
        return Keyboard::option;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
        return Keyboard::command;
    case XK_Caps_Lock:
        return Keyboard::capsLock;
    default:
        return 0;
    }
}

} // namespace

X11Keyboard::~X11Keyboard() {
    if (display_)
        XCloseDisplay(display_);
}

Display* X11Keyboard::display() {
    if (!opened_) {
        // Set before the attempt, so a failed connection is not tried again and display_ stays
        // null.
        opened_ = true;
        display_ = XOpenDisplay(nullptr);
    }
    return display_;
}

std::uint64_t X11Keyboard::modifierFlags() {
    Display* display = this->display();
    if (!display)
        return 0;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    std::uint64_t flags = 0;
    // X key codes start at 8 and each has one bit in the map: code 37 is bit 5 of byte 4. Group 0
    // and level 0 keep the symbol independent of the active layout and of Shift.
    for (int code = 8; code < 256; ++code) {
        if (keys[code / 8] & (1 << (code % 8)))
            flags |= modifierOf(XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0));
    }
    // The key map shows only keys that are physically down, while the lock outlasts its key press,
    // so it is read from the keyboard state.
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask))
        flags |= capsLock;
    return flags;
}

std::optional<std::int32_t> X11Keyboard::focusedProcess() {
    Display* display = this->display();
    if (!display)
        return std::nullopt;
    ErrorTrap trap(display);
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    if (focus == None || focus == PointerRoot)
        return std::nullopt;
    const auto focused = clientProcess(display, focus);
    if (!focused)
        return std::nullopt;
    // Where a window manager names an active window, it must be the same application's.
    const Atom activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    if (const auto active = cardinalProperty(display, DefaultRootWindow(display), activeAtom);
        active && *active) {
        // Two optionals are compared, so an active window whose process cannot be told refuses as
        // well.
        if (clientProcess(display, static_cast<Window>(*active)) != focused)
            return std::nullopt;
    }
    // Asked after the last lookup, so an error in any of them discards the answer.
    if (trap.failed())
        return std::nullopt;
    return focused;
}

Keyboard::PostResult X11Keyboard::postCommand(Qt::Key key, std::int32_t targetProcess) {
    Display* display = this->display();
    if (!display)
        return PostResult::failed;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        return PostResult::failed;
    const auto symbol = keySymbol(key);
    const KeyCode keyCode = symbol ? XKeysymToKeycode(display, *symbol) : 0;
    const KeyCode controlCode = XKeysymToKeycode(display, XK_Control_L);
    // The failing exits all come before the grab, so none of them leaves the server held.
    if (keyCode == 0 || controlCode == 0)
        return PostResult::failed;

    // The server is held for the check and the strokes together, so the focus cannot move to
    // another application between them.
    XGrabServer(display);
    PostResult result = PostResult::focusElsewhere;
    // The check uses the connection that holds the grab, so its requests are still served. An
    // empty answer equals no process id and posts nothing.
    if (focusedProcess() == targetProcess) {
        XTestFakeKeyEvent(display, controlCode, True, CurrentTime);
        XTestFakeKeyEvent(display, keyCode, True, CurrentTime);
        XTestFakeKeyEvent(display, keyCode, False, CurrentTime);
        XTestFakeKeyEvent(display, controlCode, False, CurrentTime);
        result = PostResult::posted;
    }
    XUngrabServer(display);
    // Pushes the buffered release out to the server at once; other clients are kept waiting until
    // it is handled.
    XSync(display, False);
    return result;
}

} // namespace corvelle
