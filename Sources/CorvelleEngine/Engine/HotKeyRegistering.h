#pragma once

#include "CorvelleEngine/Engine/CorvelleHotKey.h"

#include <functional>

namespace corvelle {

// What the engine needs of the global hot keys. Main thread only.
class HotKeyRegistering {
public:
    using PressHandler = std::function<void(CorvelleHotKey)>;

    virtual ~HotKeyRegistering() = default;

    // Called on the main thread for each press of a registered key.
    PressHandler onPress;

    // Registers (true) or releases (false) the key. A key the system refuses stays unregistered
    // without a word; the caller simply asks again at its next evaluation.
    virtual void setRegistered(CorvelleHotKey key, bool registered) = 0;
    // Releases every key and stops listening for presses.
    virtual void unregisterAll() = 0;
};

} // namespace corvelle
