/*
 * Works out how long a request must wait, from the start times of the last minute.
 */
#include "CorvelleEngine/Engine/RequestLimiter.h"

namespace corvelle {

namespace {
double seconds(Clock::Duration duration) {
    return std::chrono::duration<double>(duration).count();
}
} // namespace

std::optional<double> RequestLimiter::wait(bool manual, Clock::TimePoint now) {
    starts.removeIf([&](Clock::TimePoint start) { return now - start >= window; });
    // At the cap, the oldest start decides: if it is 45 seconds old, the wait is 15.
    if (!starts.isEmpty() && starts.size() >= maximumPerMinute)
        return seconds(window - (now - starts.first()));
    if (!manual && !starts.isEmpty()) {
        const double age = seconds(now - starts.last());
        if (age < minimumSpacing)
            return minimumSpacing - age;
    }
    return std::nullopt;
}

} // namespace corvelle
