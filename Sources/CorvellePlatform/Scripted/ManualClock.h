#pragma once

#include "CorvellePlatform/Clock.h"

namespace corvelle {

// A clock that only moves when told to, for tests and scripted scenes: advancing runs the
// callbacks (and resumes the sleeps) that fall due, in due order, each with now() at its due time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimePoint start = TimePoint{}) : now_(start) {}

    TimePoint now() const override { return now_; }
    TimerHandle after(Duration delay, std::function<void()> fn) override;

    // Moves time forward by `by` (zero runs what is already due). Callbacks scheduled while
    // advancing run too when they fall due within the span.
    void advance(Duration by);
    std::size_t pendingCount() { return queue_.pendingCount(); }

private:
    TimePoint now_;
    TimerQueue queue_;
};

} // namespace corvelle
