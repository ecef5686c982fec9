#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QAbstractAnimation>
#include <functional>

namespace corvelle {

// Seconds from `from` to `to` on one clock.
double secondsBetween(Clock::TimePoint from, Clock::TimePoint to);
Clock::Duration seconds(double value);

struct Curve;

// How the animations of a view run: as written; under reduce motion, where each curve takes its
// stand-in (Curve::reduced); or still, where every animation stands at its end at once
// (snapshots, and views not on screen). The animation types resolve it, so painting code reads
// values without asking which applies.
struct MotionPolicy {
    bool reduceMotion = false;
    bool still = false;

    // The curve an animation started now runs along: a zero-length one when still.
    Curve resolve(const Curve& curve) const;
    bool operator==(const MotionPolicy&) const = default;
};

// A timing curve: progress from 0 to 1 over its duration. Eases are the usual cubic Béziers;
// a spring runs for its settling duration and may overshoot.
struct Curve {
    enum class Kind { linear, easeIn, easeOut, easeInOut, spring };
    // What a curve becomes under reduce motion: itself, a jump to the end, or an ease.
    struct Reduced {
        enum class Mode { same, jump, ease };
        Mode mode = Mode::same;
        Kind kind = Kind::linear;
        double duration = 0;
    };
    Kind kind = Kind::linear;
    double duration = 0;
    Spring spring{};
    Reduced reduced{};

    static Curve linear(double duration) { return {Kind::linear, duration, {}}; }
    static Curve easeIn(double duration) { return {Kind::easeIn, duration, {}}; }
    static Curve easeOut(double duration) { return {Kind::easeOut, duration, {}}; }
    static Curve easeInOut(double duration) { return {Kind::easeInOut, duration, {}}; }
    static Curve springy(const Spring& spring);
    // A spring given by its perceptual duration and bounce (0 none, up to 1).
    static Curve bouncy(double duration, double bounce);
    // The quick ease that stands in for springs under reduce motion.
    static Curve quick() { return easeInOut(0.18); }
    // Theme.spring and Theme.snappy, with the quick ease as their stand-in under reduce motion.
    static Curve overlay() { return springy(Theme::spring).orUnderReduceMotion(quick()); }
    static Curve snappy() { return springy(Theme::snappy).orUnderReduceMotion(quick()); }

    // This curve with `standIn` (an ease, not a spring) in its place under reduce motion.
    Curve orUnderReduceMotion(const Curve& standIn) const;
    // This curve, ending at once under reduce motion.
    Curve jumpsUnderReduceMotion() const;
    // The curve itself or its stand-in.
    Curve underReduceMotion() const;

    // Progress at `seconds` after the start: 0 before, 1 from the duration on.
    double progress(double seconds) const;
};

// A repeated curve: `legs` runs of the curve (negative: forever), every other one backwards when
// `autoreverse` is set.
struct Repeating {
    Curve curve;
    int legs = -1;
    bool autoreverse = true;

    double progress(double seconds) const;
    bool isFinished(double seconds) const;
};

// One animatable number: a value that moves from where it is now to a target along a curve.
class AnimatedValue {
public:
    explicit AnimatedValue(double value = 0) : from_(value), to_(value) {}

    double value(Clock::TimePoint now) const;
    double target() const { return to_; }
    bool isAnimating(Clock::TimePoint now) const;

    // Jumps to `value` without animation.
    void set(double value);
    // Moves from the current value to `target`, starting `delay` seconds after now. A target equal
    // to the current one changes nothing.
    void animate(double target, const Curve& curve, Clock::TimePoint now, double delay = 0);
    // Moves as the policy says: along the curve, its reduce-motion stand-in, or at once.
    void animate(double target, const Curve& curve, const MotionPolicy& policy, Clock::TimePoint now,
                 double delay = 0);

private:
    double from_;
    double to_;
    Curve curve_;
    Clock::TimePoint start_{};
};

// Frames from Qt's animation framework while something moves: runs `tick` once per frame between
// start() and stop().
class FrameTicker : public QAbstractAnimation {
public:
    explicit FrameTicker(std::function<void()> tick, QObject* parent = nullptr);
    int duration() const override { return -1; }
    void run();
    void halt();

protected:
    void updateCurrentTime(int) override;

private:
    std::function<void()> tick_;
};

// A delay that a later event may supersede: one cancellable action on the injected clock.
// Scheduling again replaces the pending action.
class PendingWork {
public:
    void schedule(Clock& clock, double seconds, std::function<void()> action);
    void cancel() { handle_.cancel(); }
    bool isPending() const { return handle_.isActive(); }

private:
    TimerHandle handle_;
};

} // namespace corvelle
