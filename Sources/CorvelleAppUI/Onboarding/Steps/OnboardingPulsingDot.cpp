/*
 * Paints a solid dot over a halo that halo() works out from the time since started_, the first
 * show with motion allowed.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingPulsingDot.h"

#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <QShowEvent>

namespace corvelle {

namespace {
const Repeating pulse{Curve::easeOut(1.4), -1, false};
} // namespace

OnboardingPulsingDot::OnboardingPulsingDot(AdaptiveColor color, QWidget* parent)
    : PaintedView(parent), color_(std::move(color)) {
    setFixedSize(side, side);
}

void OnboardingPulsingDot::showEvent(QShowEvent* event) {
    PaintedView::showEvent(event);
    // Set once, so hiding and showing the dot again does not restart the pulse.
    if (!started_ && !environment().reduceMotion)
        started_ = now();
}

std::pair<double, double> OnboardingPulsingDot::halo(Clock::TimePoint now) const {
    if (!started_ || environment().reduceMotion)
        return {0.8, 1};
    // At p = 0.5 the scale is 1.2 and the opacity 0.5. At p = 1 the radius is 10 × 1.6 = 16,
    // exactly half the view.
    const double p = pulse.progress(secondsBetween(*started_, now));
    return {0.8 + 0.8 * p, 1 - p};
}

void OnboardingPulsingDot::paint(QPainter& painter, Clock::TimePoint now) {
    const QColor color = color_.resolved(environment().appearance);
    const auto [scale, opacity] = halo(now);
    const QPointF centre = QRectF(rect()).center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Drawing::withAlpha(color, 0.3 * opacity));
    painter.drawEllipse(centre, 10 * scale, 10 * scale);
    painter.setBrush(color);
    painter.drawEllipse(centre, 5, 5);
}

bool OnboardingPulsingDot::isAnimating(Clock::TimePoint) const {
    // A snapshot asks for no further frames, though halo() still answers for its moment.
    return started_.has_value() && !environment().reduceMotion && !environment().snapshot;
}

} // namespace corvelle
