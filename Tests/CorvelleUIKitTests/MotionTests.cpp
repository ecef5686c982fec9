#include "CorvellePlatform/Scripted/ManualClock.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "CorvelleUIKit/Motion.h"
#include "Support/QtApp.h"

#include <QAbstractAnimation>
#include <gtest/gtest.h>
#include <memory>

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
