#include "CorvelleAppUI/Onboarding/OnboardingRevealModifier.h"

namespace corvelle {

void OnboardingRevealModifier::appear(Clock::TimePoint now, const MotionPolicy& motion) {
    if (appeared_)
        return;
    appeared_ = true;
    reduceMotion_ = motion.reduceMotion;
    shown_.animate(1, Curve::springy(Theme::gentle).orUnderReduceMotion(Curve::easeOut(0.3)), motion, now, delay_);
}

OnboardingBlurSlideModifier OnboardingRevealModifier::at(Clock::TimePoint now) const {
    const double hidden = 1 - shown_.value(now);
    // Under reduce motion it neither moves nor blurs.
    if (reduceMotion_)
        return {0, 0, 0, 1 - hidden, 1};
    return {0, offset_ * hidden, 8 * std::max(0.0, hidden), 1 - hidden, 1};
}

} // namespace corvelle
