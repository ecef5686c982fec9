/*
 * Drives a permissions manager against a scripted desktop and a hand-moved clock, so answers
 * arrive and seconds pass when a test makes them. The scripted trust counts reads, requests and
 * opened settings, and the tests compare those counts with what the manager publishes. Setting the
 * trust value does not by itself tell the manager; a read, a broadcast or a released answer
 * carries it over. Read counts are therefore taken just before the step under test and compared as
 * differences.
 */
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvellePlatform/TrustPoller.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "Support/QtApp.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

class PermissionsManagerTest : public ::testing::Test {
protected:
    // The trust starts false and the platform is installed before a test body runs, because make()
    // builds a manager without arguments, which has to find its services through the installed
    // platform.
    PermissionsManagerTest() {
        testing::ensureGuiApp();
        trust().setTrusted(false);
        scripted.install();
    }
    // The body runs before the members are destroyed, so the shared account model and the
    // installed platform are let go while scripted still exists.
    ~PermissionsManagerTest() override {
        AccountModel::setSharedForTesting(nullptr);
        Platform::reset();
    }

    ScriptedAccessibilityTrust& trust() { return scripted.trust(); }
    ManualClock& clock() { return scripted.clock(); }
    std::unique_ptr<PermissionsManager> make() { return std::make_unique<PermissionsManager>(); }

    ScriptedPlatform scripted;
};

TEST_F(PermissionsManagerTest, PublishesTheDesktopsAnswersOnlyWhenTheyChange) {
    // Held before the manager is made, so that construction leaves it without an answer and the
    // first one can be observed.
    trust().holdAnswers(true);
    auto manager = make();
    EXPECT_FALSE(manager->hasAnswered());
    EXPECT_FALSE(manager->isAccessibilityGranted()) << "false until the desktop answers";
    QList<bool> published;
    int firstAnswers = 0;
    QObject::connect(manager.get(), &PermissionsManager::isAccessibilityGrantedChanged,
                     [&](bool granted) { published.append(granted); });
    QObject::connect(manager.get(), &PermissionsManager::firstAnswerArrived, [&] { ++firstAnswers; });

    trust().setTrusted(true);
    trust().answer();
    EXPECT_TRUE(manager->hasAnswered());
    EXPECT_TRUE(manager->isAccessibilityGranted());
    // From here answers come at once. The refresh and the first broadcast both deliver true again
    // and publish nothing; only the later false adds an entry, which gives {true, false}.
    trust().holdAnswers(false);
    manager->refresh();
    trust().broadcast(); // the desktop's own change signal, same value
    trust().setTrusted(false);
    trust().broadcast();
    EXPECT_EQ(published, (QList<bool>{true, false}));
    EXPECT_EQ(firstAnswers, 1);
}

TEST_F(PermissionsManagerTest, AnAnswerGivenBeforeTheManagerExistedCountsAsItsFirst) {
    trust().setTrusted(true);
    trust().refresh();
    // Counted before the manager is made, so a read during construction would show as a
    // difference.
    const int reads = trust().reads();
    auto manager = make();
    EXPECT_TRUE(manager->hasAnswered());
    EXPECT_TRUE(manager->isAccessibilityGranted());
    EXPECT_EQ(trust().reads(), reads) << "nothing read anew";
}

TEST_F(PermissionsManagerTest, BecomingTheActiveApplicationReadsAgain) {
    auto manager = make();
    const int reads = trust().reads();
    // The signal is emitted by hand, so no window has to gain the focus.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(trust().reads(), reads + 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(trust().reads(), reads + 1);
}

TEST_F(PermissionsManagerTest, RequestingWhileTrustedOnlyReads) {
    trust().setTrusted(true);
    auto manager = make();
    const int reads = trust().reads();
    manager->requestAccessibility();
    EXPECT_EQ(trust().requests(), 0) << "accessibility is not switched again";
    EXPECT_EQ(trust().reads(), reads + 1);
    EXPECT_FALSE(manager->isPolling());
}

TEST_F(PermissionsManagerTest, ARequestSwitchesAccessibilityOnAndEndsTheGrantWaitOnTheAnswer) {
    auto manager = make();
    // Held only after construction, so the manager already has its false answer and the request
    // starts a wait.
    trust().holdAnswers(true); // the switch is thrown; the desktop answers a moment later
    manager->requestAccessibility();
    EXPECT_EQ(trust().requests(), 1);
    EXPECT_TRUE(manager->isPollingForGrant());
    EXPECT_EQ(manager->pollingClients(), 1);
    // The released answer alone ends the wait: the clock has not moved, so no poll tick is
    // involved.
    trust().answer();
    EXPECT_TRUE(manager->isAccessibilityGranted());
    EXPECT_FALSE(manager->isPollingForGrant());
    EXPECT_FALSE(manager->isPolling());
}

// The grant wait as a table: what happens when, on the manual clock.
TEST_F(PermissionsManagerTest, GrantWaitAndPollingClients) {
    // One row of a timeline: the action to take at a moment, then what the manager must report
    // right after it.
    struct Step {
        // Must not decrease within a case, since the clock is only ever advanced.
        std::chrono::seconds at; // since the first request
        const char* action;      // "request", "begin", "end", "grant", "-"
        int clients;
        bool polling;
        bool waitingForGrant;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the user never answers: the grant's client leaves at the first tick after 180 s",
         {{0s, "request", 1, true, true}, {180s, "-", 1, true, true}, {181s, "-", 0, false, false}}},
        {"a second request moves the deadline and adds no second client",
         {{0s, "request", 1, true, true},
          {100s, "request", 1, true, true},
          {200s, "-", 1, true, true},
          {281s, "-", 0, false, false}}},
        {"a view polling during the wait keeps the timer after the grant's client left",
         {{0s, "request", 1, true, true},
          {10s, "begin", 2, true, true},
          {181s, "-", 1, true, false},
          {190s, "end", 0, false, false}}},
        {"a view that comes and goes during the wait leaves the timer running",
         {{0s, "request", 1, true, true}, {5s, "begin", 2, true, true}, {6s, "end", 1, true, true}}},
        {"granting in the desktop's settings is noticed at the next tick",
         {{0s, "request", 1, true, true}, {30s, "grant", 1, true, true}, {31s, "-", 0, false, false}}},
        {"an unbalanced end never goes below zero and stops the timer",
         {{0s, "begin", 1, true, false}, {1s, "end", 0, false, false}, {2s, "end", 0, false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform fresh;
        fresh.trust().setTrusted(false);
        // A request now leaves the trust false, so the wait ends only through a "grant" step or
        // its deadline. A second request at 100 s moves that deadline to 280 s, and the client
        // leaves at the 281 s tick.
        fresh.trust().setRequestGrants(false); // the desktop has its own settings to click
        // The services are passed in because the installed platform is the fixture's, not this
        // case's fresh one. Declared after fresh, the manager is also destroyed before it.
        auto manager =
            std::make_unique<PermissionsManager>(fresh.services().trust, fresh.services().monotonic);
        const auto start = fresh.clock().now();
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at.count());
            // Whole seconds, one tick at a time, as the poll timer runs.
            while (fresh.clock().now() - start < step.at)
                fresh.clock().advance(1s);
            const std::string action = step.action;
            if (action == "request")
                manager->requestAccessibility();
            else if (action == "begin")
                manager->beginPolling();
            else if (action == "end")
                manager->endPolling();
            else if (action == "grant")
                fresh.trust().setTrusted(true);
            // A "grant" only changes the desktop's value, so at 30 s the client is still counted;
            // the tick at 31 s reads it and drops the client.
            EXPECT_EQ(manager->pollingClients(), step.clients);
            EXPECT_EQ(manager->isPolling(), step.polling);
            EXPECT_EQ(manager->isPollingForGrant(), step.waitingForGrant);
        }
    }
}

TEST_F(PermissionsManagerTest, PollingReadsOncePerSecondOnlyWhileAClientWantsIt) {
    auto manager = make();
    const int reads = trust().reads();
    clock().advance(5s);
    EXPECT_EQ(trust().reads(), reads) << "nobody polls";
    manager->beginPolling();
    clock().advance(3s);
    // Ticks at 6, 7 and 8 s give the three reads. Beginning to poll reads nothing by itself, or
    // there would be four.
    EXPECT_EQ(trust().reads(), reads + 3);
    manager->endPolling();
    clock().advance(3s);
    EXPECT_EQ(trust().reads(), reads + 3);
}

TEST_F(PermissionsManagerTest, ThePageAndTheEnginesWaitShareOneRead) {
    auto manager = make();
    // The engine waits on the platform's trust through its shared poller, every 2 s.
    Subscription engineWait =
        TrustPoller::shared(scripted.services().trust, scripted.services().monotonic)->subscribe(2s);
    // The engine's subscription stays alive to the end of the test, so the shared poller has two
    // paces to serve: 2 s and the page's 1 s.
    manager->beginPolling();
    const int reads = trust().reads();
    clock().advance(4s);
    // Separate timers would have made 4 + 2 = 6 reads in these four seconds.
    EXPECT_EQ(trust().reads(), reads + 4) << "one read a second, not the page's and the engine's";
    trust().setTrusted(true);
    clock().advance(1s);
    EXPECT_TRUE(manager->isAccessibilityGranted());
    manager->endPolling();
    // With the page gone, four seconds at the engine's 2 s pace make two reads.
    const int afterPage = trust().reads();
    clock().advance(4s);
    EXPECT_EQ(trust().reads(), afterPage + 2) << "the engine's pace is left";
}

TEST_F(PermissionsManagerTest, ReadyNeedsTheGrantAndAnAccountThatIsNotSignedOut) {
    trust().setTrusted(true);
    auto manager = make();
    const struct {
        AccountState state;
        bool granted;
        bool ready;
    } cases[] = {
        {AccountState::signedOut(), true, false},
        {AccountState::loading(), true, true},
        {AccountState::unavailable("offline"), true, true},
        {AccountState::loading(), false, false},
    };
    for (const auto& c : cases) {
        // The shared model is replaced while the manager lives, so readiness must follow the
        // current account and not the one present at construction.
        AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, c.state));
        trust().setTrusted(c.granted);
        // Delivers the new trust value to the manager, which would otherwise keep the one from the
        // previous case.
        trust().broadcast();
        EXPECT_EQ(manager->isReady(), c.ready) << int(c.state.kind()) << " granted " << c.granted;
    }
}

TEST_F(PermissionsManagerTest, OpeningTheSettingsSwitchesAccessibilityOnWhereTheDesktopHasNone) {
    auto manager = make();
    trust().setHasSettings(true);
    // True means a settings page was opened; the switch itself is not touched, so no request is
    // counted.
    EXPECT_TRUE(manager->openAccessibilitySettings());
    EXPECT_EQ(trust().settingsOpened(), 1);
    EXPECT_EQ(trust().requests(), 0);
    trust().setHasSettings(false);
    EXPECT_FALSE(manager->openAccessibilitySettings()) << "the caller says what the switch is instead";
    EXPECT_EQ(trust().requests(), 1);
    // The scripted request grants and answers at once here, so the manager knows without a tick.
    EXPECT_TRUE(manager->isAccessibilityGranted());
}

} // namespace
} // namespace corvelle
