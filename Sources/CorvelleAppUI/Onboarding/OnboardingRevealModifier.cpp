/*
 * Turns one animated value, 0 before the element appears and 1 once settled, into the offset, blur
 * and opacity to draw it with.
 */
#include "CorvelleAppUI/Onboarding/OnboardingRevealModifier.h"

namespace corvelle {

namespace {
bool rehearsing = false;
const OnboardingRevealModifier* rehearsingOnly = nullptr;
} // namespace

OnboardingRevealModifier::Rehearsal::Rehearsal(const OnboardingRevealModifier* only)
    : previous_(rehearsing), previousOnly_(rehearsingOnly) {
    rehearsing = true;
    rehearsingOnly = only;
}

OnboardingRevealModifier::Rehearsal::~Rehearsal() {
    // Restoring the earlier values lets rehearsals nest, provided they end in reverse order.
    rehearsing = previous_;
    rehearsingOnly = previousOnly_;
}

void OnboardingRevealModifier::appear(Clock::TimePoint now, const MotionPolicy& motion) {
    if (appeared_)
        return;
    appeared_ = true;
    reduceMotion_ = motion.reduceMotion;
    shown_.animate(1, Curve::springy(Theme::gentle).orUnderReduceMotion(Curve::easeOut(0.3)), motion, now,
                   delay_);
}

OnboardingBlurSlideModifier OnboardingRevealModifier::at(Clock::TimePoint now) const {
    // An element that has appeared ignores rehearsals, and one left out by the filter stays
    // hidden.
    if (!appeared_ && rehearsing && (!rehearsingOnly || rehearsingOnly == this))
        return OnboardingBlurSlideModifier::identity();
    return look(1 - shown_.value(now));
}

OnboardingBlurSlideModifier OnboardingRevealModifier::hidden() const {
    return look(1);
}

OnboardingBlurSlideModifier OnboardingRevealModifier::look(double hidden) const {
    // Under reduce motion it neither moves nor blurs.
    if (reduceMotion_)
        return {0, 0, 0, 1 - hidden, 1};
    // With an offset of 20 and 0.25 still hidden: 5 lower, blur 2, opacity 0.75. Overshoot makes
    // hidden negative, which may carry the offset past its place but not the blur below 0.
    return {0, offset_ * hidden, 8 * std::max(0.0, hidden), 1 - hidden, 1};
}

} // namespace corvelle
