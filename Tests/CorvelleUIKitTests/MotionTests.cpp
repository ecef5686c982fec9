#include "CorvellePlatform/Scripted/ManualClock.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "CorvelleUIKit/Motion.h"
#include "Support/QtApp.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QPointer>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace corvelle {
namespace {

// A shown top-level window (never on a real screen) with two children, on a manual clock.
struct WindowFixture : ::testing::Test {
    WindowFixture() {
        testing::ensureGuiApp();
        window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        first = new QWidget(window.get());
        second = new QWidget(window.get());
        window->show();
    }
    void advance(double by) { clock.advance(seconds(by)); }
    int runningAnimations() const {
        int running = 0;
        for (const QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>())
            running += animation->state() == QAbstractAnimation::Running;
        return running;
    }
    // Follows `value` for `widget`, counting its frames.
    void follow(QWidget* widget, const AnimatedValue& value, int& frames) {
        FrameDriver::of(widget).follow(&value, widget, [&] {
            ++frames;
            return value.isAnimating(clock.now());
        });
    }

    ManualClock clock;
    std::unique_ptr<QWidget> window;
    QWidget* first;
    QWidget* second;
};

TEST_F(WindowFixture, OneDriverTicksEveryAnimationOfAWindowOnOneTimer) {
    AnimatedValue a, b;
    a.animate(1, Curve::linear(1), clock.now());
    b.animate(1, Curve::easeOut(2), clock.now());
    int framesA = 0, framesB = 0;
    follow(first, a, framesA);
    follow(second, b, framesB);
    EXPECT_EQ(&FrameDriver::of(first), &FrameDriver::of(second));
    EXPECT_EQ(runningAnimations(), 1);

    FrameDriver& driver = FrameDriver::of(window.get());
    driver.frame();
    EXPECT_EQ(framesA, 1);
    EXPECT_EQ(framesB, 1);
    // The first ends; the other keeps the frames going alone.
    advance(1.5);
    driver.frame();
    EXPECT_FALSE(driver.isFollowing(&a));
    EXPECT_TRUE(driver.isFollowing(&b));
    driver.frame();
    EXPECT_EQ(framesA, 2);
    EXPECT_EQ(framesB, 3);
    EXPECT_TRUE(driver.isRunning());
}

TEST_F(WindowFixture, FramesStopOnceNothingMovesAndWaitForAHiddenWindow) {
    AnimatedValue value;
    value.animate(1, Curve::linear(0.5), clock.now());
    int frames = 0;
    follow(first, value, frames);
    FrameDriver& driver = FrameDriver::of(first);
    advance(0.5);
    driver.frame();
    EXPECT_FALSE(driver.isRunning());
    EXPECT_EQ(runningAnimations(), 0);
    driver.frame(); // a late frame calls nobody
    EXPECT_EQ(frames, 1);

    // No frames while the window is hidden; they start when it shows.
    window->hide();
    value.animate(0, Curve::linear(0.5), clock.now());
    follow(first, value, frames);
    EXPECT_FALSE(driver.isRunning());
    window->show();
    EXPECT_TRUE(driver.isRunning());
}

TEST_F(WindowFixture, AnimationsMayEndThemselvesOrOthersInTheirFrameAndEndWithTheirOwner) {
    FrameDriver& driver = FrameDriver::of(window.get());
    // The driver visits animations in key order: the first ends the second.
    int keys[3] = {};
    int *key = &keys[0], *other = &keys[1], *orphan = &keys[2];
    int otherFrames = 0;
    driver.follow(key, first, [&] {
        driver.unfollow(key);
        driver.unfollow(other);
        return true;
    });
    driver.follow(other, second, [&] { return ++otherFrames, true; });
    auto* owner = new QObject;
    driver.follow(orphan, owner, [] { return true; });
    delete owner;
    driver.frame();
    EXPECT_EQ(otherFrames, 0); // ended before its turn
    EXPECT_FALSE(driver.isFollowing(key));
    EXPECT_FALSE(driver.isFollowing(orphan));
    EXPECT_FALSE(driver.isRunning());
}

// Busy for the main thread's processor, whatever else the machine runs.
void work(double seconds) {
    const auto spent = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    const double start = spent();
    while (spent() - start < seconds) {
    }
}

struct PreparationFixture : WindowFixture {
    // One frame as the window turns it: the driver's frame, then what it posted after it.
    void turn() {
        driver.frame();
        QCoreApplication::sendPostedEvents(&driver);
    }
    // Queues a closure that records its number.
    void queue(int number, QObject* owner = nullptr) {
        driver.prepare(owner ? owner : window.get(), [this, number] { ran.push_back(number); });
    }

    FrameDriver& driver = FrameDriver::of(window.get());
    std::vector<int> ran;
};

TEST_F(PreparationFixture, QuietFramesRunOneClosureEachInOrderAndTheDriverTicksForThem) {
    for (int k = 1; k <= 3; ++k)
        queue(k);
    // Nothing moves, yet the queue keeps the frames coming.
    EXPECT_TRUE(driver.isRunning());
    turn();
    EXPECT_EQ(ran, std::vector<int>({1}));
    turn();
    EXPECT_EQ(ran, std::vector<int>({1, 2}));
    // A closure may queue more; it goes last.
    driver.prepare(window.get(), [this] { queue(5); });
    turn();
    turn();
    EXPECT_EQ(ran, std::vector<int>({1, 2, 3}));
    turn();
    EXPECT_EQ(ran, std::vector<int>({1, 2, 3, 5}));
    EXPECT_EQ(driver.preparationsWaiting(), 0u);
    EXPECT_FALSE(driver.isRunning());
}

TEST_F(PreparationFixture, BusyFramesRunNoneAndHiddenWindowsWait) {
    queue(1);
    queue(2);
    // Frames whose own work takes the quiet share of a frame and more.
    int busyFrames = 3;
    int key = 0;
    driver.follow(&key, first, [&] {
        work(2 * FrameDriver::quietWork);
        return --busyFrames > 0;
    });
    turn();
    turn();
    EXPECT_TRUE(ran.empty());
    turn(); // its last frame, still busy
    EXPECT_TRUE(ran.empty());
    turn();
    EXPECT_EQ(ran, std::vector<int>({1}));

    window->hide();
    turn();
    EXPECT_EQ(ran, std::vector<int>({1}));
    EXPECT_FALSE(driver.isRunning());
    window->show();
    EXPECT_TRUE(driver.isRunning());
    turn();
    EXPECT_EQ(ran, std::vector<int>({1, 2}));
}

TEST_F(PreparationFixture, WorkIsDroppedWithItsOwnerAndWithTheWindow) {
    auto* owner = new QObject;
    queue(1, owner);
    queue(2);
    queue(3, owner);
    delete owner;
    turn();
    EXPECT_EQ(ran, std::vector<int>({2}));
    EXPECT_EQ(driver.preparationsWaiting(), 0u);

    queue(4, first);
    queue(5);
    driver.dropPreparations(first);
    EXPECT_EQ(driver.preparationsWaiting(), 1u);

    // The window goes with its queue: nothing of it runs later.
    QPointer<FrameDriver> gone(&driver);
    window.reset();
    EXPECT_TRUE(gone.isNull());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, std::vector<int>({2}));
}

// What each curve becomes under each policy.
TEST(MotionPolicies, ResolveEveryCurveWithoutTheCallerBranching) {
    const Curve spring = Curve::springy(Theme::spring);
    const struct {
        const char* name;
        Curve curve;
        MotionPolicy policy;
        Curve::Kind kind;
        double duration;
    } cases[] = {
        {"full motion keeps the spring", Curve::overlay(), {}, Curve::Kind::spring, spring.duration},
        {"reduce motion takes the stand-in", Curve::overlay(), {true, false}, Curve::Kind::easeInOut, 0.18},
        {"the snappy spring takes the same stand-in",
         Curve::snappy(),
         {true, false},
         Curve::Kind::easeInOut,
         0.18},
        {"a curve without a stand-in stays", Curve::easeOut(0.2), {true, false}, Curve::Kind::easeOut, 0.2},
        {"a jumping curve ends at once",
         Curve::easeOut(0.8).jumpsUnderReduceMotion(),
         {true, false},
         Curve::Kind::linear,
         0},
        {"still ends everything at once", Curve::overlay(), {false, true}, Curve::Kind::linear, 0},
        {"still beats reduce motion", Curve::easeOut(0.2), {true, true}, Curve::Kind::linear, 0},
    };
    for (const auto& c : cases) {
        const Curve resolved = c.policy.resolve(c.curve);
        EXPECT_EQ(resolved.kind, c.kind) << c.name;
        EXPECT_DOUBLE_EQ(resolved.duration, c.duration) << c.name;
    }
}

TEST(MotionPolicies, TheStillSwitchPutsEveryAnimationAtItsEnd) {
    const Clock::TimePoint now{};
    const MotionPolicy still{false, true};
    AnimatedValue fade(0), slide(10), delayed(0);
    fade.animate(1, Curve::easeInOut(0.5), still, now);
    slide.animate(-4, Curve::springy(Theme::snappy), still, now);
    delayed.animate(1, Curve::easeOut(0.2), still, now, 0.3);
    for (const AnimatedValue* value : {&fade, &slide, &delayed}) {
        EXPECT_EQ(value->value(now), value->target());
        EXPECT_FALSE(value->isAnimating(now));
    }
    EXPECT_EQ(slide.value(now), -4);

    // Reduce motion runs the stand-in; full motion the curve.
    AnimatedValue reduced(0), full(0);
    reduced.animate(1, Curve::overlay(), {true, false}, now);
    full.animate(1, Curve::overlay(), {}, now);
    EXPECT_TRUE(reduced.isAnimating(now + seconds(0.1)));
    EXPECT_FALSE(reduced.isAnimating(now + seconds(0.18)));
    EXPECT_TRUE(full.isAnimating(now + seconds(0.18)));
}

} // namespace
} // namespace corvelle
