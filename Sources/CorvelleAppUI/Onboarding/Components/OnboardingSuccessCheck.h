#pragma once

#include "CorvelleUIKit/Motion.h"

#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace corvelle {

// The check mark of OnboardingSuccessCheck in a rectangle: from the left edge just below the
// middle down to the bottom, 36 % across, then up to the top right corner.
namespace OnboardingCheckShape {
QPainterPath path(const QRectF& rect);
} // namespace OnboardingCheckShape

// A circle that draws itself around a check mark, in Theme.good: shown, a faint disc, the ring
// run clockwise from the top (ease-out 0.5 s) and the check drawn after it (ease-out 0.35 s,
// 0.35 s later), the whole growing from 0.6 to full size with a slight overshoot. Only a change
// of `shown` animates; there is no reduced form.
class OnboardingSuccessCheck {
public:
    explicit OnboardingSuccessCheck(bool shown = false);

    bool isShown() const { return shown_; }
    void setShown(bool shown, Clock::TimePoint now, bool animated = true);
    bool isAnimating(Clock::TimePoint now) const;

    // The parts at that instant: the disc's and the scale's spring, the ring's and the check's
    // share drawn (0 to 1).
    double springAmount(Clock::TimePoint now) const { return spring_.value(now); }
    double ringAmount(Clock::TimePoint now) const { return ring_.value(now); }
    double checkAmount(Clock::TimePoint now) const { return check_.value(now); }

    // Draws the mark `size` points across, centred on `centre`.
    void paint(QPainter& painter, QPointF centre, double size, Appearance appearance,
               Clock::TimePoint now) const;

    // The first `amount` (0 to 1) of `path` by length.
    static QPainterPath trimmed(const QPainterPath& path, double amount);

private:
    bool shown_;
    AnimatedValue spring_;
    AnimatedValue ring_;
    AnimatedValue check_;
};

} // namespace corvelle
