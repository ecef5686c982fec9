#include "CorvellePlatform/Snapshot/StillClock.h"

#include <QMetaObject>
#include <algorithm>

namespace corvelle {

StillClock::StillClock(TimePoint instant, QObject* parent) : QObject(parent), instant_(instant) {}

TimerHandle StillClock::after(Duration delay, std::function<void()> fn) {
    const bool dueNow = delay <= Duration::zero();
    auto handle = queue_.add(instant_ + std::max(delay, Duration::zero()), std::move(fn));
    // One turn of the event loop for each callback due now, as a zero-delay timer would take:
    // a callback that schedules itself again at once does not hold the loop.
    if (dueNow)
        QMetaObject::invokeMethod(
            this, [this] { queue_.runNext(instant_); }, Qt::QueuedConnection);
    return handle;
}

} // namespace corvelle
