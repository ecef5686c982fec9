#pragma once

#include "CorvellePlatform/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QMetaObject>
#include <map>
#include <set>

// Xlib stays out of every header: its macros clash with Qt's names.
struct _XDisplay;

namespace corvelle {

// Global hot keys on X11: a passive key grab on the root window for each combination, once for
// every Caps Lock and Num Lock state, and presses picked out of Qt's xcb event stream by a
// native event filter. Without an X11 connection (another Qt platform, Wayland without
// XWayland) every registration is refused.
class X11GlobalHotKeys final : public GlobalHotKeys, public QAbstractNativeEventFilter {
public:
    // Call on the main thread once the Qt application exists. May outlive it: from then on it
    // holds nothing and refuses every registration.
    X11GlobalHotKeys();
    ~X11GlobalHotKeys() override;

    void setPressHandler(PressHandler handler) override;
    bool registerHotKey(Id id, const KeyCombination& combination) override;
    void unregisterHotKey(Id id) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        unsigned keycode = 0;
        unsigned modifiers = 0;
    };

    // Grabs or releases the combination under every lock variant; true when the server accepted
    // every grab.
    bool grab(const Grab& grab);
    void ungrab(const Grab& grab);
    // Drops the keys from down_ that the keyboard no longer holds.
    void forgetReleasedKeys();

    _XDisplay* display_ = nullptr;
    unsigned long root_ = 0;
    unsigned numLockMask_ = 0;
    std::map<Id, Grab> grabs_;
    // Key codes of grabbed keys that are down: a key held down repeats its press, and a hot key
    // acts once per press. Releases are followed whatever is grabbed.
    std::set<unsigned> down_;
    PressHandler handler_;
    QMetaObject::Connection applicationGone_;
};

} // namespace corvelle
