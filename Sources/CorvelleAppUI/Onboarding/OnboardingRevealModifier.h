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

    // While one lives, elements whose page has not come on screen yet draw as they will once
    // revealed: a page made ahead is drawn once, off screen, so that what its first frames draw
    // (pictures, text, glyphs) is made before it shows. Main thread only.
    // With `only`, that element alone is revealed: a page's elements rehearsed one at a time.
    class Rehearsal {
    public:
        explicit Rehearsal(const OnboardingRevealModifier* only = nullptr);
        ~Rehearsal();
        Rehearsal(const Rehearsal&) = delete;
        Rehearsal& operator=(const Rehearsal&) = delete;

    private:
        bool previous_;
        const OnboardingRevealModifier* previousOnly_;
    };

    // The element came on screen; later calls change nothing.
    void appear(Clock::TimePoint now, const MotionPolicy& motion);
    // How to draw the element at that instant.
    OnboardingBlurSlideModifier at(Clock::TimePoint now) const;
    // How it is drawn before it comes on screen, the furthest from its place it ever is.
    OnboardingBlurSlideModifier hidden() const;
    bool isAnimating(Clock::TimePoint now) const { return shown_.isAnimating(now); }

private:
    // `hidden` of the way from its place (0) to where it starts (1).
    OnboardingBlurSlideModifier look(double hidden) const;

    double delay_;
    double offset_;
    bool appeared_ = false;
    bool reduceMotion_ = false;
    AnimatedValue shown_{0};
};

} // namespace corvelle
