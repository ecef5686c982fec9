#include "CorvellePlatform/Linux/X11GlobalHotKeys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <array>
#include <xcb/xcb.h>

// Xlib last: its macros (None, Bool, Status) break the headers above.
// clang-format off
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

namespace corvelle {

namespace {

Q_LOGGING_CATEGORY(hotKeysLog, "corvelle.hotkeys")

// The modifiers a combination is told apart by; the lock keys and mouse buttons are ignored.
constexpr unsigned significantModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// The keysym of the keys the application's combinations use; 0 for others.
KeySym keysym(Qt::Key key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + (key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        return XK_KP_Enter;
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Space:
        return XK_space;
    case Qt::Key_Tab:
        return XK_Tab;
    default:
        return 0;
    }
}

unsigned modifierMask(Qt::KeyboardModifiers modifiers) {
    unsigned mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        mask |= ControlMask;
    if (modifiers & Qt::AltModifier)
        mask |= Mod1Mask;
    if (modifiers & Qt::MetaModifier)
        mask |= Mod4Mask;
    return mask;
}

// The modifier bit Num Lock sets in this server's keyboard map; 0 when it has none.
unsigned findNumLockMask(Display* display) {
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return 0;
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8 && numLock != 0 && mask == 0; ++modifier)
        for (int i = 0; i < map->max_keypermod; ++i)
            if (map->modifiermap[modifier * map->max_keypermod + i] == numLock)
                mask = 1u << modifier;
    XFreeModifiermap(map);
    return mask;
}

// Errors of the grab requests, collected while a grab is being made. Xlib's default handler
// would end the process on the BadAccess that a key held by another program gives.
int grabErrors = 0;
int collectGrabError(Display*, XErrorEvent*) {
    ++grabErrors;
    return 0;
}

} // namespace

X11GlobalHotKeys::X11GlobalHotKeys() {
    auto* x11 = qApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display()) {
        qCInfo(hotKeysLog) << "No X11 connection: global hot keys are unavailable";
        return;
    }
    display_ = x11->display();
    root_ = DefaultRootWindow(display_);
    numLockMask_ = findNumLockMask(display_);
    // A key held down then repeats as presses alone, without a release between them.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display_, True, &detectable);
    QCoreApplication::instance()->installNativeEventFilter(this);
    // The connection closes with the application, and the server drops the grabs with it; a
    // service that outlives the application must not touch it any more.
    applicationGone_ = QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [this] {
        display_ = nullptr;
        grabs_.clear();
    });
}

X11GlobalHotKeys::~X11GlobalHotKeys() {
    QObject::disconnect(applicationGone_);
    if (!display_)
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const auto& [id, grab] : grabs_)
        ungrab(grab);
    XFlush(display_);
}

void X11GlobalHotKeys::setPressHandler(PressHandler handler) {
    handler_ = std::move(handler);
}

bool X11GlobalHotKeys::registerHotKey(Id id, const KeyCombination& combination) {
    unregisterHotKey(id);
    if (!display_)
        return false;
    const KeySym sym = keysym(combination.key);
    const KeyCode keycode = sym ? XKeysymToKeycode(display_, sym) : 0;
    if (keycode == 0)
        return false;
    const Grab wanted{keycode, modifierMask(combination.modifiers)};
    // A key that is up now cannot repeat: its release went by unseen, and its next press is one.
    forgetReleasedKeys();
    if (!grab(wanted)) {
        qCInfo(hotKeysLog) << "Another program holds the hot key" << id;
        return false;
    }
    grabs_[id] = wanted;
    return true;
}

void X11GlobalHotKeys::unregisterHotKey(Id id) {
    auto found = grabs_.find(id);
    if (found == grabs_.end() || !display_)
        return;
    const Grab grab = found->second;
    grabs_.erase(found);
    ungrab(grab);
    XFlush(display_);
}

bool X11GlobalHotKeys::grab(const Grab& grab) {
    const std::array<unsigned, 4> locks{0u, unsigned(LockMask), numLockMask_, LockMask | numLockMask_};
    // Errors come back asynchronously: sync before and after, under a handler of our own.
    XSync(display_, False);
    grabErrors = 0;
    const auto previous = XSetErrorHandler(collectGrabError);
    for (unsigned lock : locks)
        XGrabKey(display_, int(grab.keycode), grab.modifiers | lock, root_, True, GrabModeAsync,
                 GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (grabErrors == 0)
        return true;
    // Releases only what this client grabbed; another program's grab stays with it.
    ungrab(grab);
    XSync(display_, False);
    return false;
}

void X11GlobalHotKeys::ungrab(const Grab& grab) {
    const std::array<unsigned, 4> locks{0u, unsigned(LockMask), numLockMask_, LockMask | numLockMask_};
    for (unsigned lock : locks)
        XUngrabKey(display_, int(grab.keycode), grab.modifiers | lock, root_);
}

bool X11GlobalHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_KEY_RELEASE) {
        // Whatever is grabbed now and whichever of our windows it is reported to: the grab that
        // brought the press may have been given back while the key was down.
        down_.erase(reinterpret_cast<const xcb_key_release_event_t*>(event)->detail);
        return false;
    }
    if (type != XCB_KEY_PRESS || grabs_.empty())
        return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (press->event != root_)
        return false;
    const unsigned modifiers = press->state & significantModifiers;
    for (const auto& [id, grab] : grabs_) {
        if (grab.keycode != press->detail || grab.modifiers != modifiers)
            continue;
        const bool repeat = !down_.insert(press->detail).second;
        // A copy: the handler may register or release keys, or replace itself.
        if (auto handler = handler_; handler && !repeat)
            handler(id);
        return true;
    }
    return false;
}

void X11GlobalHotKeys::forgetReleasedKeys() {
    if (down_.empty())
        return;
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    std::erase_if(down_, [&](unsigned keycode) {
        return keycode >= 256 || !(keys[keycode / 8] & (1 << (keycode % 8)));
    });
}

} // namespace corvelle
