/*
 * Exercises three clocks that share one interface, along with the tokens that cancel their sleeps
 * and the Lifetime watch. ManualClock moves on when a test advances it, so its logs can be
 * compared exactly, times included; SystemClock and StillClock are driven through a Qt event loop,
 * for which the fixture supplies the application object. The sleeper coroutine is used with all
 * three and writes to a log how and when its wait ended.
 */
#include "CorvellePlatform/CancellationToken.h"
#include "CorvellePlatform/Linux/SystemClock.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "CorvellePlatform/Snapshot/StillClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

std::chrono::milliseconds sinceStart(const Clock& clock) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch());
}

TEST(ManualClock, RunsCallbacksInDueOrderWithTheirDueTime) {
    ManualClock clock;
    std::vector<std::string> log;
    auto note = [&](std::string name) {
        return
            [&log, &clock, name] { log.push_back(name + "@" + std::to_string(sinceStart(clock).count())); };
    };
    clock.after(30ms, note("c"));
    clock.after(10ms, note("a"));
    clock.after(10ms, note("a2"));
    auto cancelled = clock.after(20ms, note("never"));
    // At 20 ms this schedules "nested" for 25 ms, ahead of "c" at 30 ms, and "later" for 70 ms.
    // The first advance stops at 30 ms and leaves only "later" pending; the next 40 ms reach its
    // due time exactly.
    clock.after(20ms, [&] {
        note("b")();
        clock.after(5ms, note("nested")); // falls due inside the same advance
        clock.after(50ms, note("later"));
    });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());

    clock.advance(0ms);
    EXPECT_TRUE(log.empty());
    clock.advance(30ms);
    EXPECT_EQ(log, (std::vector<std::string>{"a@10", "a2@10", "b@20", "nested@25", "c@30"}));
    EXPECT_EQ(sinceStart(clock), 30ms);
    EXPECT_EQ(clock.pendingCount(), 1u);
    clock.advance(40ms);
    EXPECT_EQ(log.back(), "later@70");
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(ManualClock, ZeroAndNegativeDelaysWaitForTheNextAdvance) {
    ManualClock clock;
    int runs = 0;
    auto handle = clock.after(-5s, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(handle.isActive());
    clock.advance(0ms);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(handle.isActive());
    handle.cancel(); // after running: harmless
}

// The token and name are taken by value because the coroutine's frame must hold its own copies
// across the suspension; the clock and log are references and have to outlive it. Callers drop the
// returned task and the coroutine still runs on.
QCoro::Task<> sleeper(Clock& clock, Clock::Duration delay, CancellationToken token,
                      std::vector<std::string>& log, std::string name) {
    co_await clock.sleep(delay, token);
    log.push_back(name + (token.isCancelled() ? " cancelled" : " woke") + "@" +
                  std::to_string(sinceStart(clock).count()));
}

TEST(ClockSleep, ResumesWhenDueOrWhenCancelledAndNeverTwice) {
    ManualClock clock;
    std::vector<std::string> log;
    CancellationToken first, second, third;
    sleeper(clock, 100ms, first, log, "first");
    sleeper(clock, 50ms, second, log, "second");
    sleeper(clock, 0ms, third, log, "zero");
    EXPECT_TRUE(log.empty()) << "a sleep never ends inside the call that starts it";

    // The zero sleep was due at 0 ms, so it wakes with that time before the clock moves on to 10
    // ms.
    clock.advance(10ms);
    first.cancel();
    EXPECT_EQ(log, (std::vector<std::string>{"zero woke@0", "first cancelled@10"}));
    first.cancel();
    // This takes the clock to 210 ms, past the 100 ms at which the cancelled first sleep was due,
    // so a second resume would show in the log.
    clock.advance(200ms);
    EXPECT_EQ(log, (std::vector<std::string>{"zero woke@0", "first cancelled@10", "second woke@50"}));
    second.cancel(); // after waking: nothing more
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(clock.pendingCount(), 0u);

    CancellationToken already;
    already.cancel();
    // The token is cancelled beforehand, so the coroutine runs to its end within this call, with
    // no advance and no hour's wait.
    sleeper(clock, 1h, already, log, "pre-cancelled");
    EXPECT_EQ(log.back(), "pre-cancelled cancelled@210");
}

TEST(CancellationToken, CallbacksRunOnceInOrderAndCopiesShareTheState) {
    CancellationToken token;
    CancellationToken copy = token;
    std::vector<int> calls;
    token.onCancel([&] { calls.push_back(1); });
    const auto removed = token.onCancel([&] { calls.push_back(2); });
    token.onCancel([&] { calls.push_back(3); });
    token.removeCallback(removed);
    EXPECT_FALSE(copy.isCancelled());
    copy.cancel();
    copy.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    // Registering on a token that is already cancelled runs the callback at once, so a late caller
    // does not miss the cancellation.
    token.onCancel([&] { calls.push_back(4); });
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 4}));
    EXPECT_FALSE(CancellationToken() == token);
}

TEST(Lifetime, WatchOutlivesItsOwnerWithoutDangling) {
    auto owner = std::make_unique<Lifetime>();
    auto watch = owner->watch();
    EXPECT_TRUE(watch.isAlive());
    owner.reset();
    EXPECT_FALSE(watch.isAlive());
}

// The real clocks run on the event loop; a generous guard quits the loop if a callback never comes.
class SystemClockTest : public ::testing::Test {
protected:
    // The flag is a reference because a callback sets it while the loop runs; the zero-interval
    // timer looks at it again on later turns. If the guard quits the loop instead, nothing is
    // reported here, so callers must check the outcome themselves.
    void runUntil(const bool& done) {
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(10s);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done)
                loop.quit();
        });
        poll.start(0);
        loop.exec();
    }
    // QCoreApplication keeps a reference to argc and the argv pointer, so these are members
    // declared before app and outlive it.
    int argc = 1;
    char name[8] = "tests";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
};

TEST_F(SystemClockTest, BothClocksRunCallbacksAndSleepsThroughTheEventLoop) {
    for (clockid_t id : {CLOCK_MONOTONIC, CLOCK_BOOTTIME}) {
        SystemClock clock(id);
        const auto start = clock.now();
        std::vector<std::string> log;
        bool done = false;
        // Scheduled in due order, so the order holds however slowly the lines run.
        clock.after(0ms, [&] { log.push_back("early"); });
        clock.after(1ms, [&] { log.push_back("late"); });
        auto cancelled = clock.after(0ms, [&] { log.push_back("cancelled"); });
        cancelled.cancel();
        CancellationToken token;
        sleeper(clock, 2ms, token, log, "sleep");
        clock.after(3ms, [&] { done = true; });
        EXPECT_TRUE(log.empty());
        runUntil(done);
        ASSERT_EQ(log.size(), 3u) << id;
        EXPECT_EQ(log[0], "early");
        EXPECT_EQ(log[1], "late");
        EXPECT_EQ(log[2].substr(0, 10), "sleep woke");
        EXPECT_GE(clock.now() - start, 3ms);
    }
}

// The snapshot clock: callbacks due at once run on later turns of the event loop, one a turn and
// in order; later ones never, as time never comes to them.
TEST_F(SystemClockTest, StillClockRunsOnlyWhatIsDueAtOnce) {
    StillClock clock(Clock::TimePoint(1h));
    std::vector<std::string> log;
    clock.after(0ms, [&] {
        log.push_back("first");
        // Due at once too, but it queues behind "second", which was scheduled before this callback
        // ran.
        clock.after(-1ms, [&] { log.push_back("again"); });
    });
    clock.after(1ns, [&] { log.push_back("never"); });
    clock.after(0ms, [&] { log.push_back("second"); });
    auto cancelled = clock.after(0ms, [&] { log.push_back("cancelled"); });
    cancelled.cancel();
    CancellationToken token;
    sleeper(clock, 1ms, token, log, "sleep");
    EXPECT_TRUE(log.empty());
    // Three callbacks at one a turn need three turns; the two spare ones would bring out a
    // callback that should not run.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "again"}));
    EXPECT_EQ(clock.now(), Clock::TimePoint(1h));
    // Still waiting are the callback 1 ns ahead and the sleep; the cancelled callback is not
    // counted.
    EXPECT_EQ(clock.pendingCount(), 2u);
    token.cancel();
}

} // namespace
} // namespace corvelle
