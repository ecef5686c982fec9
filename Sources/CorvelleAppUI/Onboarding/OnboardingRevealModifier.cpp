#include "CorvelleAppUI/Onboarding/OnboardingRevealModifier.h"

namespace corvelle {

void OnboardingRevealModifier::appear(Clock::TimePoint now, bool reduceMotion, bool snapshot) {
    if (appeared_)
        return;
    appeared_ = true;
    reduceMotion_ = reduceMotion;
    if (snapshot) {
        shown_.set(1);
        return;
    }
    shown_.animate(1, reduceMotion ? Curve::easeOut(0.3) : Curve::springy(Theme::gentle), now, delay_);
}

OnboardingBlurSlideModifier OnboardingRevealModifier::at(Clock::TimePoint now) const {
    const double hidden = 1 - shown_.value(now);
    if (reduceMotion_)
        return {0, 0, 0, 1 - hidden, 1};
    return {0, offset_ * hidden, 8 * std::max(0.0, hidden), 1 - hidden, 1};
}

} // namespace corvelle
