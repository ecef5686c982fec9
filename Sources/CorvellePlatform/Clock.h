#pragma once

#include "CorvellePlatform/CancellationToken.h"

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace corvelle {

class Clock;

// A scheduled callback. Dropping the handle leaves the callback scheduled; cancel() stops it.
class TimerHandle {
public:
    TimerHandle() = default;

    // Stops the callback from running and releases what it captured. Harmless when it already ran.
    void cancel();
    // Still scheduled: neither run nor cancelled, and its clock still exists.
    bool isActive() const;

private:
    friend class TimerQueue;
    struct State {
        std::function<void()> fn;
        bool done = false;
    };
    explicit TimerHandle(std::weak_ptr<State> state) : state_(std::move(state)) {}
    std::weak_ptr<State> state_;
};

// Awaitable returned by Clock::sleep. Always suspends and resumes from the clock's scheduler,
// also for a zero delay; a cancelled token ends it early (the coroutine then sees isCancelled()).
class Sleep {
public:
    bool await_ready() const noexcept { return token_.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}

private:
    friend class Clock;
    Sleep(Clock& clock, std::chrono::nanoseconds delay, CancellationToken token)
        : clock_(&clock), delay_(delay), token_(std::move(token)) {}
    Clock* clock_;
    std::chrono::nanoseconds delay_;
    CancellationToken token_;
};

// Time for code with delays, deadlines and timers: a monotonic now(), callbacks after a delay and
// an awaitable sleep for QCoro coroutines. Everything runs on the thread that owns the clock
// (the main thread), never synchronously inside after() or sleep().
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<Clock, Duration>;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    // Runs fn once, delay after now (a negative delay counts as zero).
    virtual TimerHandle after(Duration delay, std::function<void()> fn) = 0;

    Sleep sleep(Duration delay, CancellationToken token = {}) {
        return Sleep(*this, delay, std::move(token));
    }
};

// The pending callbacks of a clock, ordered by due time and then by scheduling order.
class TimerQueue {
public:
    TimerHandle add(Clock::TimePoint due, std::function<void()> fn);
    // Due time of the earliest callback that is still scheduled.
    std::optional<Clock::TimePoint> earliest();
    // Takes the earliest callback due at or before limit out of the queue and runs it.
    // Returns its due time, or nothing when none is due.
    std::optional<Clock::TimePoint> runNext(Clock::TimePoint limit);
    std::size_t pendingCount();

private:
    void dropCancelled();
    std::map<std::pair<Clock::TimePoint, std::uint64_t>, std::shared_ptr<TimerHandle::State>> entries_;
    std::uint64_t nextSequence_ = 0;
};

} // namespace corvelle
