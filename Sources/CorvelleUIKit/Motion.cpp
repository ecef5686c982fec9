/*
 * Works out animation progress and values from clock instants, and runs work on frames or after a
 * delay. AnimatedValue stores two ends, a curve and a start instant and computes its value on
 * request, so nothing has to be advanced between frames. MotionPolicy picks the curve when an
 * animation starts; one already running keeps the curve it began with. Progress is 0 before the
 * start, so a delayed animation holds its old value until then.
 */
#include "CorvelleUIKit/Motion.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace corvelle {

double secondsBetween(Clock::TimePoint from, Clock::TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}

// The cast truncates towards zero to whole ticks of the clock.
Clock::Duration seconds(double value) {
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(value));
}

namespace {

// y of the cubic Bézier (0,0) (x1,y1) (x2,y2) (1,1) at the point whose x is `x`.
double bezier(double x1, double y1, double x2, double y2, double x) {
    auto coordinate = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    // Narrows lo..hi around the t whose x is `x`, in at most 40 halvings from the guess t = x.
    // This needs x(t) to rise with t, which holds while x1 and x2 lie in 0..1.
    double lo = 0, hi = 1, t = x;
    for (int k = 0; k < 40; ++k) {
        const double at = coordinate(x1, x2, t);
        if (std::abs(at - x) < 1e-7)
            break;
        (at < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return coordinate(y1, y2, t);
}

} // namespace

Curve Curve::springy(const Spring& spring) {
    // Finding when a spring settles samples it thousands of times; the overlay uses a handful of
    // springs, each measured once. Main thread only.
    static std::map<std::pair<double, double>, double> settling;
    const auto key = std::make_pair(spring.response, spring.dampingFraction);
    auto found = settling.find(key);
    if (found == settling.end())
        found = settling.emplace(key, spring.settlingDuration()).first;
    return {Kind::spring, found->second, spring};
}

// A bounce of 0.3 gives a damping fraction of 0.7.
Curve Curve::bouncy(double duration, double bounce) {
    return springy(Spring{duration, 1 - std::clamp(bounce, 0.0, 1.0), 0});
}

Curve Curve::orUnderReduceMotion(const Curve& standIn) const {
    Curve curve = *this;
    curve.reduced = {Reduced::Mode::ease, standIn.kind == Kind::spring ? Kind::easeInOut : standIn.kind,
                     standIn.duration};
    return curve;
}

Curve Curve::jumpsUnderReduceMotion() const {
    Curve curve = *this;
    curve.reduced = {Reduced::Mode::jump, Kind::linear, 0};
    return curve;
}

Curve Curve::underReduceMotion() const {
    switch (reduced.mode) {
    case Reduced::Mode::same:
        return *this;
    case Reduced::Mode::jump:
        return linear(0);
    case Reduced::Mode::ease:
        return {reduced.kind, reduced.duration, {}, {}};
    }
    return *this;
}

Curve MotionPolicy::resolve(const Curve& curve) const {
    // Tested first, so `still` wins when both flags are set.
    if (still)
        return Curve::linear(0);
    return reduceMotion ? curve.underReduceMotion() : curve;
}

double Curve::progress(double seconds) const {
    if (seconds <= 0)
        return 0;
    // Together with the test above, this keeps a zero duration out of the division and ends a
    // spring at exactly 1.
    if (seconds >= duration)
        return 1;
    const double x = seconds / duration;
    switch (kind) {
    case Kind::linear:
        return x;
    case Kind::easeIn:
        return bezier(0.42, 0, 1, 1, x);
    case Kind::easeOut:
        return bezier(0, 0, 0.58, 1, x);
    case Kind::easeInOut:
        return bezier(0.42, 0, 0.58, 1, x);
    case Kind::spring:
        return spring.value(seconds);
    }
    return 1;
}

// With a linear 2 s curve, 2.5 s is 0.5 s into the second leg: p is 0.25, and autoreverse turns it
// into 0.75. Two autoreversed legs finish at 0, where they began.
double Repeating::progress(double seconds) const {
    if (curve.duration <= 0)
        return autoreverse && legs > 0 && legs % 2 == 0 ? 0 : 1;
    if (isFinished(seconds))
        return autoreverse && legs % 2 == 0 ? 0 : 1;
    const double legsDone = std::floor(std::max(seconds, 0.0) / curve.duration);
    const double within = std::max(seconds, 0.0) - legsDone * curve.duration;
    const double p = curve.progress(within);
    const bool backwards = autoreverse && std::fmod(legsDone, 2) == 1;
    return backwards ? 1 - p : p;
}

bool Repeating::isFinished(double seconds) const {
    return legs >= 0 && seconds >= legs * curve.duration;
}

double AnimatedValue::value(Clock::TimePoint now) const {
    if (from_ == to_)
        return to_;
    const double p = curve_.progress(secondsBetween(start_, now));
    return from_ + (to_ - from_) * p;
}

bool AnimatedValue::isAnimating(Clock::TimePoint now) const {
    return from_ != to_ && secondsBetween(start_, now) < curve_.duration;
}

void AnimatedValue::set(double value) {
    from_ = to_ = value;
}

void AnimatedValue::animate(double target, const Curve& curve, Clock::TimePoint now, double delay) {
    if (target == to_)
        return;
    // Read before the other fields are overwritten, because value() depends on them: a new target
    // in mid-flight starts from where the value stands.
    from_ = value(now);
    to_ = target;
    curve_ = curve;
    start_ = now + seconds(delay);
    // Progress at 0 s is 0 even for a zero-length curve, so without this the old value would still
    // show at the start instant.
    if (curve.duration <= 0)
        from_ = to_;
}

void AnimatedValue::animate(double target, const Curve& curve, const MotionPolicy& policy,
                            Clock::TimePoint now, double delay) {
    const Curve resolved = policy.resolve(curve);
    // A zero-length result skips the delay as well.
    if (resolved.duration <= 0) {
        set(target);
        return;
    }
    animate(target, resolved, now, delay);
}

FrameTicker::FrameTicker(std::function<void()> tick, QObject* parent)
    : QAbstractAnimation(parent), tick_(std::move(tick)) {}

void FrameTicker::run() {
    if (state() != Running)
        start();
}

void FrameTicker::halt() {
    if (state() != Stopped)
        stop();
}

void FrameTicker::updateCurrentTime(int) {
    if (tick_)
        tick_();
}

void PendingWork::schedule(Clock& clock, double delay, std::function<void()> action) {
    // Cancelled before the new timer is made, so the superseded action does not run beside its
    // replacement.
    handle_.cancel();
    handle_ = clock.after(seconds(delay), std::move(action));
}

} // namespace corvelle
