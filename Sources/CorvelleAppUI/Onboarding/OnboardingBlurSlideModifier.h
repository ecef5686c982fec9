#pragma once

#include "CorvelleUIKit/Motion.h"

#include <QRectF>
#include <QTransform>
#include <functional>

class QPainter;

namespace corvelle {

// The onboarding's one in-place transition: content scaled about its centre, moved, blurred and
// faded. Transitions pair an active value with the identity (0, 0, 0, 1, 1) and draw the content
// at the value between them.
struct OnboardingBlurSlideModifier {
    double x = 0;
    double y = 0;
    double blur = 0;
    double opacity = 1;
    double scale = 1;

    static constexpr OnboardingBlurSlideModifier identity() { return {}; }
    // The usual swap of a text or card: 6 points lower, blurred by 8, transparent.
    static constexpr OnboardingBlurSlideModifier standard() { return {0, 6, 8, 0, 1}; }
    // A plain fade, the form transitions take under reduce motion.
    static constexpr OnboardingBlurSlideModifier fade() { return {0, 0, 0, 0, 1}; }

    // This value as `policy` runs it: under reduce motion only its fade is left, neither moving,
    // blurring nor scaling.
    constexpr OnboardingBlurSlideModifier under(const MotionPolicy& policy) const {
        return policy.reduceMotion ? OnboardingBlurSlideModifier{0, 0, 0, opacity, 1} : *this;
    }

    // The value `amount` of the way from the identity (0) to `active` (1).
    static OnboardingBlurSlideModifier towards(const OnboardingBlurSlideModifier& active, double amount);

    // Where content inside `bounds` lands under this value: moved, and scaled about the centre
    // of `bounds`.
    QTransform transform(const QRectF& bounds) const;

    // Draws what `draw` paints inside `bounds` (the content's own frame, in the painter's
    // coordinates) under this value. A blurred value paints the content into an image first
    // and blurs that image.
    void paint(QPainter& painter, const QRectF& bounds, const std::function<void(QPainter&)>& draw) const;

    bool operator==(const OnboardingBlurSlideModifier&) const = default;
};

} // namespace corvelle
