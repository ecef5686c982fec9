/*
 * Evaluates the bowed path. From (0, 100) to (200, 40) the control is (140, 10), and progress 0.5
 * gives (120, 40).
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingCurvePosition.h"

#include <algorithm>

namespace corvelle {

QPointF OnboardingCurvePosition::control() const {
    return {(from.x() + to.x()) / 2 + 40, std::min(from.y(), to.y()) - 30};
}

QPointF OnboardingCurvePosition::point() const {
    const double t = progress, u = 1 - t;
    return u * u * from + 2 * t * u * control() + t * t * to;
}

} // namespace corvelle
