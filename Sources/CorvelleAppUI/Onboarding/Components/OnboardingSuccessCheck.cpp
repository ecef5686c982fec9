/*
 * Turns three animated values into a picture for a given instant. setShown() aims all three at 0
 * or 1, and paint() reads them to scale the mark, tint the disc and draw part of the ring and
 * check. It runs no timer: the time is passed in, and isAnimating() tells whether any of the
 * values is still moving.
 */
#include "CorvelleAppUI/Onboarding/Components/OnboardingSuccessCheck.h"

#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvelle {

namespace OnboardingCheckShape {

QPainterPath path(const QRectF& rect) {
    QPainterPath check;
    // In a rectangle of 100 by 100 at the origin the points are (0, 55), (36, 100) and (100, 0).
    check.moveTo(rect.left(), rect.center().y() + 0.05 * rect.height());
    check.lineTo(rect.left() + 0.36 * rect.width(), rect.bottom());
    check.lineTo(rect.right(), rect.top());
    return check;
}

} // namespace OnboardingCheckShape

namespace {
const Spring popSpring{0.45, 0.6, 0};
} // namespace

// All values start at rest at their end, so a mark built as shown is complete at once.
OnboardingSuccessCheck::OnboardingSuccessCheck(bool shown)
    : shown_(shown), spring_(shown ? 1 : 0), ring_(shown ? 1 : 0), check_(shown ? 1 : 0) {}

void OnboardingSuccessCheck::setShown(bool shown, Clock::TimePoint now, bool animated) {
    if (shown == shown_)
        return;
    shown_ = shown;
    const double target = shown ? 1 : 0;
    const MotionPolicy policy{false, !animated};
    spring_.animate(target, Curve::springy(popSpring), policy, now);
    ring_.animate(target, Curve::easeOut(0.5), policy, now);
    // The delay lets the check start while the ring is still running: it is drawn from 0.35 to 0.7
    // s, the ring from 0 to 0.5 s.
    check_.animate(target, Curve::easeOut(0.35), policy, now, 0.35);
}

bool OnboardingSuccessCheck::isAnimating(Clock::TimePoint now) const {
    return spring_.isAnimating(now) || ring_.isAnimating(now) || check_.isAnimating(now);
}

QPainterPath OnboardingSuccessCheck::trimmed(const QPainterPath& path, double amount) {
    const double share = std::clamp(amount, 0.0, 1.0);
    QPainterPath part;
    if (share <= 0 || path.isEmpty())
        return part;
    if (share >= 1)
        return path;
    constexpr int samples = 96;
    // The steps shrink with the share: 0.5 takes 48 and 0.001 still takes one.
    const int count = std::max(1, int(std::ceil(samples * share)));
    part.moveTo(path.pointAtPercent(0));
    for (int i = 1; i <= count; ++i)
        part.lineTo(path.pointAtPercent(std::min(share, share * i / count)));
    return part;
}

void OnboardingSuccessCheck::paint(QPainter& painter, QPointF centre, double size, Appearance appearance,
                                   Clock::TimePoint now) const {
    const double pop = spring_.value(now);
    // The spring may pass 1: a pop of 1.1 scales to 1.04, while the disc's alpha below is held at
    // 0.14.
    const double scale = 0.6 + 0.4 * pop;
    const QColor good = Theme::good().resolved(appearance);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre before scaling, so the mark grows around its middle.
    painter.translate(centre);
    painter.scale(scale, scale);

    const double r = size / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Drawing::withAlpha(good, std::clamp(0.14 * pop, 0.0, 0.14)));
    painter.drawEllipse(QPointF(0, 0), r, r);

    // The ring starts at the top and runs clockwise, stroked on the circle's edge.
    if (const double drawn = std::clamp(ring_.value(now), 0.0, 1.0); drawn > 0) {
        QPainterPath ring;
        ring.moveTo(0, -r);
        // Qt measures angles counter-clockwise from the right, so 90 is the top and a negative
        // sweep runs clockwise: 0.25 drawn sweeps -90 and ends at the right.
        ring.arcTo(QRectF(-r, -r, size, size), 90, -360 * drawn);
        painter.setPen(QPen(good, size * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ring);
    }

    const QRectF checkRect(-size * 0.21, -size * 0.16, size * 0.42, size * 0.32);
    painter.setPen(QPen(good, size * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // At 0 the trimmed path is empty, so the round cap leaves no dot before the check begins.
    painter.drawPath(trimmed(OnboardingCheckShape::path(checkRect), check_.value(now)));
    painter.restore();
}

} // namespace corvelle
