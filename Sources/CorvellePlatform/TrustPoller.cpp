/*
 * Polls the accessibility trust for several subscribers with a single timer. The timer runs at the
 * shortest interval asked for; each tick arms the next one, refreshes the trust once and then
 * calls the subscribers. Subscribing and unsubscribing both go through State::changed, which
 * starts, shortens or stops the timer. Timer callbacks and subscriptions hold the state weakly, so
 * neither keeps it alive.
 */
#include "CorvellePlatform/TrustPoller.h"

#include "CorvellePlatform/AccessibilityTrust.h"

#include <algorithm>
#include <vector>

namespace corvelle {

struct TrustPoller::State {
    struct Subscriber {
        Clock::Duration interval;
        std::function<void()> onPoll;
    };

    std::shared_ptr<AccessibilityTrust> trust;
    std::shared_ptr<Clock> clock;
    std::map<uint64_t, Subscriber> subscribers;
    uint64_t nextId = 0;
    Clock::Duration scheduledInterval{0};
    TimerHandle timer;

    // Zero stands for no subscriber yet, which works because subscribe() never stores an interval
    // below 1.
    Clock::Duration shortest() const {
        Clock::Duration result{0};
        for (const auto& [id, subscriber] : subscribers)
            if (result == Clock::Duration{0} || subscriber.interval < result)
                result = subscriber.interval;
        return result;
    }

    void schedule(const std::weak_ptr<State>& self) {
        scheduledInterval = shortest();
        timer = clock->after(scheduledInterval, [self] {
            if (auto state = self.lock())
                state->tick(self);
        });
    }

    void tick(const std::weak_ptr<State>& self) {
        // Armed before the callbacks run, so that one ending the last subscription cancels this
        // new timer too.
        schedule(self);
        if (trust)
            trust->refresh();
        // A subscriber's check may end its own or another's subscription.
        std::vector<uint64_t> ids;
        for (const auto& [id, subscriber] : subscribers)
            ids.push_back(id);
        // Every subscriber is called on every tick, whatever its own interval: with 1 s and 5 s,
        // both run each second. Ids are never reused, so one that is gone is simply skipped.
        for (uint64_t id : ids) {
            auto found = subscribers.find(id);
            if (found == subscribers.end() || !found->second.onPoll)
                continue;
            // Copied, since the callback may erase its own entry and with it the function being
            // run.
            auto onPoll = found->second.onPoll;
            onPoll();
            if (self.expired())
                return;
        }
    }

    // A timer that is now too fast is left alone: when the 1 s subscriber leaves a 5 s one, the
    // pending tick still comes and arms the next at 5 s.
    void changed(const std::weak_ptr<State>& self) {
        if (subscribers.empty()) {
            timer.cancel();
            scheduledInterval = Clock::Duration{0};
        } else if (!timer.isActive() || shortest() < scheduledInterval) {
            timer.cancel();
            schedule(self);
        }
    }
};

TrustPoller::TrustPoller(std::shared_ptr<AccessibilityTrust> trust, std::shared_ptr<Clock> clock)
    : state_(std::make_shared<State>()) {
    state_->trust = std::move(trust);
    state_->clock = std::move(clock);
}

TrustPoller::~TrustPoller() {
    state_->timer.cancel();
}

std::shared_ptr<TrustPoller> TrustPoller::shared(const std::shared_ptr<AccessibilityTrust>& trust,
                                                 const std::shared_ptr<Clock>& clock) {
    // Each poller holds its trust, so a key stays valid while its poller lives.
    static auto* pollers = new std::map<const AccessibilityTrust*, std::weak_ptr<TrustPoller>>();
    // Drops the entries of pollers that are gone, so the map does not grow with each trust ever
    // used.
    std::erase_if(*pollers, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = (*pollers)[trust.get()];
    auto poller = slot.lock();
    // A live poller keeps the clock it was made with; the clock passed here then goes unused.
    if (!poller) {
        poller = std::make_shared<TrustPoller>(trust, clock);
        slot = poller;
    }
    return poller;
}

Subscription TrustPoller::subscribe(Clock::Duration interval, std::function<void()> onPoll) {
    const uint64_t id = state_->nextId++;
    state_->subscribers.emplace(id,
                                State::Subscriber{std::max(interval, Clock::Duration{1}), std::move(onPoll)});
    const std::weak_ptr<State> self = state_;
    state_->changed(self);
    return Subscription([self, id] {
        // The subscription may outlive the poller; ending it then does nothing.
        if (auto state = self.lock()) {
            state->subscribers.erase(id);
            state->changed(self);
        }
    });
}

bool TrustPoller::isPolling() const {
    return state_->timer.isActive();
}

// After the shortest subscriber leaves, this still gives the old interval until the next tick.
Clock::Duration TrustPoller::interval() const {
    return state_->subscribers.empty() ? Clock::Duration{0} : state_->scheduledInterval;
}

} // namespace corvelle
