#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace corvelle {

class AccessibilityTrust;

// One poll of the accessibility trust for everyone waiting for it to change: the engine until it
// may read, the windows while they show the permission. While any subscription lives the trust is
// read anew at the shortest interval a subscriber asked for, once per tick however many wait; the
// answers reach everyone through AccessibilityTrust::answered as any other read's do. Main thread
// only, on the injected clock.
class TrustPoller {
public:
    TrustPoller(std::shared_ptr<AccessibilityTrust> trust, std::shared_ptr<Clock> clock);
    ~TrustPoller();
    TrustPoller(const TrustPoller&) = delete;
    TrustPoller& operator=(const TrustPoller&) = delete;

    // The one poller of that trust, made on first use and kept while anyone holds it.
    static std::shared_ptr<TrustPoller> shared(const std::shared_ptr<AccessibilityTrust>& trust,
                                               const std::shared_ptr<Clock>& clock);

    // Polls at least every `interval` until the subscription ends; `onPoll`, if any, runs after
    // each tick's read has started (the subscriber's own checks that go with a poll). A shorter
    // interval takes effect at once, a longer one from the next tick.
    Subscription subscribe(Clock::Duration interval, std::function<void()> onPoll = {});

    bool isPolling() const;
    // The interval polled at; zero while nobody subscribes.
    Clock::Duration interval() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace corvelle
