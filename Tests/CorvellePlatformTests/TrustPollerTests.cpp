/*
 * Drives a TrustPoller with a scripted trust object and a clock that moves when a test advances
 * it, so ticks come at exact moments without real waiting. Tests subscribe with an interval,
 * advance the clock and compare trust reads with callbacks. Later ones end subscriptions and
 * pollers in unusual orders and use the clock's pending entries to tell whether a poll still runs.
 */
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "CorvellePlatform/Scripted/ScriptedAccessibilityTrust.h"
#include "CorvellePlatform/TrustPoller.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

struct PollerRig {
    // Signals are delivered directly and the clock is manual: no application object is needed.
    PollerRig() { trust->setTrusted(false); }
    // Reads since the rig was made, after `ms` more on the clock.
    int readsAfter(std::chrono::milliseconds ms) {
        clock->advance(ms);
        return trust->reads();
    }

    // The poller is built from these two, so they must stay declared before it: members are
    // initialised in declaration order.
    std::shared_ptr<ScriptedAccessibilityTrust> trust = std::make_shared<ScriptedAccessibilityTrust>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    TrustPoller poller{trust, clock};
};

TEST(TrustPoller, ReadsOncePerTickAtTheShortestIntervalAnyoneAsks) {
    PollerRig rig;
    int windowChecks = 0, engineChecks = 0;
    Subscription engine = rig.poller.subscribe(2s, [&] { ++engineChecks; });
    EXPECT_EQ(rig.readsAfter(2s), 1);
    Subscription window = rig.poller.subscribe(1s, [&] { ++windowChecks; });
    EXPECT_EQ(rig.poller.interval(), Clock::Duration(1s)) << "a shorter wish counts at once";
    EXPECT_EQ(rig.readsAfter(1s), 2);
    // The window joined at 2 s, so the ticks at 3, 4, 5 and 6 s reach both: four window checks,
    // and five for the engine with its own at 2 s.
    EXPECT_EQ(rig.readsAfter(3s), 5) << "one read a second, not one per subscriber";
    EXPECT_EQ(windowChecks, 4);
    EXPECT_EQ(engineChecks, 5) << "every tick's read is everyone's";

    window.cancel();
    // The window leaves at 6 s with a tick due at 7 s; the next comes two seconds after that, so
    // the advance to 8 s adds no read.
    EXPECT_EQ(rig.readsAfter(1s), 6) << "the tick already due still comes";
    EXPECT_EQ(rig.readsAfter(1s), 6) << "then the engine's own pace";
    EXPECT_EQ(rig.readsAfter(1s), 7);
    engine.cancel();
    EXPECT_FALSE(rig.poller.isPolling());
    EXPECT_EQ(rig.clock->pendingCount(), 0u);
    EXPECT_EQ(rig.readsAfter(10s), 7);
}

TEST(TrustPoller, EveryoneListeningSeesTheChangeOneReadFinds) {
    PollerRig rig;
    std::vector<bool> engineSaw, windowSaw;
    QObject::connect(rig.trust.get(), &AccessibilityTrust::answered, [&](bool t) { engineSaw.push_back(t); });
    QObject::connect(rig.trust.get(), &AccessibilityTrust::answered, [&](bool t) { windowSaw.push_back(t); });
    Subscription engine = rig.poller.subscribe(2s);
    Subscription window = rig.poller.subscribe(1s);
    rig.clock->advance(1s);
    rig.trust->setTrusted(true);
    rig.clock->advance(1s);
    EXPECT_EQ(engineSaw, (std::vector<bool>{false, true}));
    EXPECT_EQ(windowSaw, engineSaw);
}

TEST(TrustPoller, ACheckMayEndSubscriptionsAndSubscriptionsMayOutliveThePoller) {
    PollerRig rig;
    std::optional<Subscription> other;
    int otherChecks = 0;
    // Takes `other` by reference because it is filled on the next line; subscribed first, this
    // check runs first and ends the second within the same tick.
    Subscription first = rig.poller.subscribe(1s, [&] { other.reset(); });
    other = rig.poller.subscribe(1s, [&] { ++otherChecks; });
    rig.clock->advance(1s);
    EXPECT_EQ(otherChecks, 0) << "ended by the check before it";

    std::optional<TrustPoller> gone(std::in_place, rig.trust, rig.clock);
    Subscription late = gone->subscribe(1s);
    gone.reset();
    EXPECT_EQ(rig.clock->pendingCount(), 1u) << "only the rig's poller is left";
    late.cancel();
}

TEST(TrustPoller, OneSharedPollerPerTrustWhileAnyoneHoldsIt) {
    PollerRig rig;
    auto first = TrustPoller::shared(rig.trust, rig.clock);
    EXPECT_EQ(TrustPoller::shared(rig.trust, rig.clock), first);
    auto otherTrust = std::make_shared<ScriptedAccessibilityTrust>();
    EXPECT_NE(TrustPoller::shared(otherTrust, rig.clock), first);
    Subscription held = first->subscribe(1s);
    first.reset();
    // The rig's own poller has no subscribers here, so zero pending entries speaks for the shared
    // one, although `held` is still alive.
    EXPECT_EQ(rig.clock->pendingCount(), 0u) << "the last holder's poller ends its poll";
    held.cancel();
    EXPECT_FALSE(TrustPoller::shared(rig.trust, rig.clock)->isPolling()) << "a fresh one";
}

} // namespace
} // namespace corvelle
