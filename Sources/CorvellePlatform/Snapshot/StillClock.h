#pragma once

#include "CorvellePlatform/Clock.h"

#include <QObject>

namespace corvelle {

// A clock that never moves, for pictures that must come out the same on every run: now() is one
// fixed instant. A callback due at once runs on the next turn of the event loop; one due later
// never runs, since its time never comes. Main thread only.
class StillClock final : public QObject, public Clock {
    Q_OBJECT
public:
    explicit StillClock(TimePoint instant, QObject* parent = nullptr);

    TimePoint now() const override { return instant_; }
    TimerHandle after(Duration delay, std::function<void()> fn) override;

    // Callbacks still waiting, those due later included.
    std::size_t pendingCount() { return queue_.pendingCount(); }

private:
    TimePoint instant_;
    TimerQueue queue_;
};

} // namespace corvelle
