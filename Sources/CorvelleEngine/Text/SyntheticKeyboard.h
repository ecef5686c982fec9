#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/Keyboard.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>

namespace corvelle {

// Key strokes for select-and-paste: they wait until the user has let go of the modifier keys,
// so that a held key does not turn the paste shortcut into another one.
namespace SyntheticKeyboard {

// Shift, Control, Option and Command; Caps Lock does not change a shortcut and is left out.
inline constexpr std::uint64_t modifierMask =
    Keyboard::shift | Keyboard::control | Keyboard::option | Keyboard::command;
inline constexpr std::chrono::milliseconds pollInterval{20};
inline constexpr int maximumPolls = 30;

// True when no modifier of the mask is held, at once or within 30 polls 20 ms apart (0.6 s);
// false when one is still held after that. Suspends between readings; main thread.
QCoro::Task<bool> waitForModifierRelease(std::shared_ptr<Keyboard> keyboard, std::shared_ptr<Clock> clock);

} // namespace SyntheticKeyboard

} // namespace corvelle
