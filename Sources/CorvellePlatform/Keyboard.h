#pragma once

#include <Qt>
#include <cstdint>

namespace corvelle {

// Synthesised key strokes into another application, and the modifier keys the user holds.
// Main thread only.
class Keyboard {
public:
    // Modifier keys as keyboard event flags. Command is the platform's shortcut modifier key
    // (Super on Linux), Option the alternate key (Alt, AltGr).
    enum ModifierFlag : std::uint64_t {
        capsLock = 0x10000,
        shift = 0x20000,
        control = 0x40000,
        option = 0x80000,
        command = 0x100000,
    };

    enum class PostResult {
        posted,
        // The window with the keyboard focus is not the target's, or its owner cannot be told:
        // nothing was typed.
        focusElsewhere,
        // The events could not be made or sent.
        failed,
    };

    virtual ~Keyboard() = default;

    // The modifier keys held now on any keyboard of the session, as ModifierFlag bits.
    virtual std::uint64_t modifierFlags() = 0;

    // Presses and releases the application shortcut with `key` (Control+key on Linux, where
    // Control+V pastes and Control+A selects everything) in the window that has the keyboard
    // focus, but only when that window belongs to `targetProcess`. Key strokes never go to
    // another application.
    virtual PostResult postCommand(Qt::Key key, std::int32_t targetProcess) = 0;
};

} // namespace corvelle
