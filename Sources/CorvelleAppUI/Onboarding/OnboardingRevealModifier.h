#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"
#include "CorvelleUIKit/Motion.h"

namespace corvelle {

// An element that floats in when its page appears: transparent, `offset` points lower and
// blurred by 8 until, `delay` seconds after it first shows, it settles with the gentle spring.
// Under reduce motion it only fades in (ease-out 0.3 s); in snapshots it shows at once.
class OnboardingRevealModifier {
public:
    OnboardingRevealModifier(double delay, double offset) : delay_(delay), offset_(offset) {}

    // The element came on screen; later calls change nothing.
    void appear(Clock::TimePoint now, const MotionPolicy& motion);
    // How to draw the element at that instant.
    OnboardingBlurSlideModifier at(Clock::TimePoint now) const;
    bool isAnimating(Clock::TimePoint now) const { return shown_.isAnimating(now); }

private:
    double delay_;
    double offset_;
    bool appeared_ = false;
    bool reduceMotion_ = false;
    AnimatedValue shown_{0};
};

} // namespace corvelle
