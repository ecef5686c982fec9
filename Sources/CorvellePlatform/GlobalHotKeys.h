#pragma once

#include <Qt>
#include <QtGlobal>
#include <functional>

namespace corvelle {

// A key with the modifiers that must be held with it. Caps Lock and Num Lock never count: a
// combination works with either lock on or off.
struct KeyCombination {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;

    bool operator==(const KeyCombination&) const = default;
};

// System-wide key combinations that reach the application while the user works in any other
// program. Main thread only; presses are reported there too.
class GlobalHotKeys {
public:
    using Id = quint32;
    using PressHandler = std::function<void(Id)>;

    virtual ~GlobalHotKeys() = default;

    // The one function presses of registered combinations are reported to, with the id they were
    // registered under; an empty function removes it. A press with no handler is dropped.
    virtual void setPressHandler(PressHandler handler) = 0;

    // Takes the combination from every other program under `id` (an id already in use is
    // released first). False when it cannot be had: another program holds it, the key is not on
    // the keyboard, or the desktop offers no global keys (Wayland without XWayland). Nothing is
    // held then, and the refusal is never fatal.
    virtual bool registerHotKey(Id id, const KeyCombination& combination) = 0;
    // Gives the combination back; nothing when the id is not registered.
    virtual void unregisterHotKey(Id id) = 0;
};

} // namespace corvelle
