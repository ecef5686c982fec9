#pragma once

#include "CorvelleUIKit/Motion.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace corvelle {

// A ring with ten short rays that plays once each time its trigger changes (never for the first
// value, never under reduce motion): it grows from 0.3 to 1.2 of its size while it thins and
// fades, the rays flying out. At rest nothing shows.
class OnboardingBurst {
public:
    explicit OnboardingBurst(int trigger = 0) : trigger_(trigger) {}

    // A new trigger value plays the burst from its start.
    void setTrigger(int trigger, Clock::TimePoint now, const MotionPolicy& motion);
    // 0 at the start of a burst, 1 at rest.
    double progress(Clock::TimePoint now) const { return progress_.value(now); }
    bool isAnimating(Clock::TimePoint now) const { return progress_.isAnimating(now); }

    // Draws the burst at `progress`, centred on `centre`, in a square `size` wide.
    static void paint(QPainter& painter, QPointF centre, double size, const QColor& color,
                      const QColor& accent, double progress);
    // Where any frame of a burst so placed draws.
    static QRectF bounds(QPointF centre, double size);

private:
    int trigger_;
    AnimatedValue progress_{1};
};

} // namespace corvelle
