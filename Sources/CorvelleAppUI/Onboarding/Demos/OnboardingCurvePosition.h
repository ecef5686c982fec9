#pragma once

#include <QPointF>

namespace corvelle {

// Where a moving view stands along a bowed path from `from` to `to`: a quadratic Bézier curve
// whose control point lies 40 points right of the midpoint and 30 above the higher end, so an
// animated progress moves it along the curve rather than a straight line.
struct OnboardingCurvePosition {
    double progress = 0;
    QPointF from;
    QPointF to;

    QPointF control() const;
    // The point at `progress`, where the view's top-leading corner goes.
    QPointF point() const;
};

} // namespace corvelle
