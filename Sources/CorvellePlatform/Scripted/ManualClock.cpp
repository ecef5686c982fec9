/*
 * Runs timers as advance() moves the time by hand, stopping at each due time in turn, so a timer
 * added by a callback still runs if due by the target.
 */
#include "CorvellePlatform/Scripted/ManualClock.h"

#include <algorithm>

namespace corvelle {

TimerHandle ManualClock::after(Duration delay, std::function<void()> fn) {
    return queue_.add(now_ + std::max(delay, Duration::zero()), std::move(fn));
}

void ManualClock::advance(Duration by) {
    const TimePoint target = now_ + std::max(by, Duration::zero());
    while (auto next = queue_.earliest()) {
        if (*next > target)
            break;
        now_ = std::max(now_, *next);
        queue_.runNext(now_);
    }
    now_ = target;
}

} // namespace corvelle
