/*
 * Keeps callbacks in a map sorted by due time, hands out weak handles to them, and builds the
 * awaitable sleep on a clock's timer. Cancelling only marks an entry done; it leaves the map once
 * it reaches the front, which is why earliest() and runNext() clear the front before they look.
 */
#include "CorvellePlatform/Clock.h"

namespace corvelle {

void TimerHandle::cancel() {
    if (auto state = state_.lock()) {
        state->done = true;
        state->fn = nullptr;
    }
}

bool TimerHandle::isActive() const {
    auto state = state_.lock();
    return state && !state->done;
}

void Sleep::await_suspend(std::coroutine_handle<> handle) {
    struct Wake {
        std::coroutine_handle<> handle;
        TimerHandle timer;
        CancellationToken token;
        CancellationToken::CallbackId callback = 0;
        bool resumed = false;
    };
    auto wake = std::make_shared<Wake>();
    wake->handle = handle;
    wake->token = token_;
    // Whichever comes first, the timer or the cancellation, resumes once and disarms the other.
    auto resume = [weak = std::weak_ptr<Wake>(wake)] {
        auto self = weak.lock();
        if (!self || self->resumed)
            return;
        self->resumed = true;
        self->timer.cancel();
        self->token.removeCallback(self->callback);
        self->handle.resume();
    };
    // This callback holds wake strongly while resume holds it weakly, so the pending timer keeps
    // the record alive until it fires or is cancelled.
    wake->timer = clock_->after(delay_, [wake, resume] { resume(); });
    wake->callback = token_.onCancel(resume);
}

TimerHandle TimerQueue::add(Clock::TimePoint due, std::function<void()> fn) {
    auto state = std::make_shared<TimerHandle::State>();
    state->fn = std::move(fn);
    // The sequence number breaks ties: two callbacks due at t get the keys (t, 0) and (t, 1) and
    // run in that order.
    entries_.emplace(std::make_pair(due, nextSequence_++), state);
    return TimerHandle(state);
}

void TimerQueue::dropCancelled() {
    while (!entries_.empty() && entries_.begin()->second->done)
        entries_.erase(entries_.begin());
}

std::optional<Clock::TimePoint> TimerQueue::earliest() {
    dropCancelled();
    if (entries_.empty())
        return std::nullopt;
    return entries_.begin()->first.first;
}

std::optional<Clock::TimePoint> TimerQueue::runNext(Clock::TimePoint limit) {
    dropCancelled();
    if (entries_.empty() || entries_.begin()->first.first > limit)
        return std::nullopt;
    const auto due = entries_.begin()->first.first;
    auto state = entries_.begin()->second;
    entries_.erase(entries_.begin());
    // Out of the map and marked done before the call, so fn may add timers or cancel its own
    // handle without destroying the function that is running.
    state->done = true;
    auto fn = std::move(state->fn);
    state->fn = nullptr;
    fn();
    return due;
}

std::size_t TimerQueue::pendingCount() {
    std::size_t count = 0;
    for (const auto& [key, state] : entries_)
        if (!state->done)
            ++count;
    return count;
}

} // namespace corvelle
