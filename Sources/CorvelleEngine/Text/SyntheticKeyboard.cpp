/*
 * Polls the modifier keys, sleeping on the given clock between readings.
 */
#include "CorvelleEngine/Text/SyntheticKeyboard.h"

#include "CorvelleEngine/Accessibility/CorvelleLog.h"

namespace corvelle::SyntheticKeyboard {

QCoro::Task<bool> waitForModifierRelease(std::shared_ptr<Keyboard> keyboard, std::shared_ptr<Clock> clock) {
    if ((keyboard->modifierFlags() & modifierMask) == 0)
        co_return true;
    qCInfo(CorvelleLog::apply()) << "Waiting for modifier keys to be released";
    // Each round sleeps before it reads, so the last reading comes after 30 x 20 ms and no sleep
    // goes unchecked.
    for (int poll = 0; poll < maximumPolls; ++poll) {
        co_await clock->sleep(pollInterval);
        if ((keyboard->modifierFlags() & modifierMask) == 0)
            co_return true;
    }
    co_return false;
}

} // namespace corvelle::SyntheticKeyboard
