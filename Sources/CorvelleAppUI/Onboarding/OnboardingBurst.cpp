#include "CorvelleAppUI/Onboarding/OnboardingBurst.h"

#include "CorvelleOverlay/OverlayStyle.h"

#include <QPainter>

namespace corvelle {

void OnboardingBurst::setTrigger(int trigger, Clock::TimePoint now, const MotionPolicy& motion) {
    if (trigger == trigger_)
        return;
    trigger_ = trigger;
    progress_.set(0);
    progress_.animate(1, Curve::easeOut(0.8).jumpsUnderReduceMotion(), motion, now);
}

void OnboardingBurst::paint(QPainter& painter, QPointF centre, double size, const QColor& color,
                            const QColor& accent, double p) {
    if (p >= 1)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    const double ringScale = p * 0.9 + 0.3;
    painter.setPen(QPen(OverlayStyle::withAlpha(color, (1 - p) * 0.8), (1 - p) * 3 + 0.5));
    painter.setBrush(Qt::NoBrush);
    const double r = size / 2 * ringScale;
    painter.drawEllipse(QPointF(0, 0), r, r);
    painter.setPen(Qt::NoPen);
    const double length = (1 - p) * 9 + 1;
    const double distance = size * 0.25 + size * 0.3 * p;
    for (int i = 0; i < 10; ++i) {
        painter.save();
        painter.rotate(i * 36.0);
        painter.setBrush(OverlayStyle::withAlpha(i % 2 ? accent : color, 1 - p));
        const QRectF ray(-1.5, -distance - length / 2, 3, length);
        painter.drawPath(OverlayStyle::capsule(ray));
        painter.restore();
    }
    painter.restore();
}

} // namespace corvelle
