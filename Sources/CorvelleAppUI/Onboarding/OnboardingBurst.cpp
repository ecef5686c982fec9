#include "CorvelleAppUI/Onboarding/OnboardingBurst.h"

#include "CorvelleOverlay/OverlayStyle.h"
#include "CorvelleUIKit/RasterBands.h"

#include <QPainter>

namespace corvelle {

namespace {

QColor opaque(QColor color) {
    color.setAlpha(255);
    return color;
}

} // namespace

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
    // The ring and the rays each in opaque colours, faded as one: drawn translucent, every frame's
    // shapes would be filled by the raster engine's thread pool.
    const QRectF bounds(-size * 0.7, -size * 0.7, size * 1.4, size * 1.4);
    const double ringScale = p * 0.9 + 0.3;
    const double r = size / 2 * ringScale;
    drawFaded(painter, bounds, (1 - p) * 0.8 * color.alphaF(), [&](QPainter& q) {
        q.setPen(QPen(opaque(color), (1 - p) * 3 + 0.5));
        q.setBrush(Qt::NoBrush);
        q.drawEllipse(QPointF(0, 0), r, r);
    });
    const double length = (1 - p) * 9 + 1;
    const double distance = size * 0.25 + size * 0.3 * p;
    // The even rays in `color`, the odd ones in `accent`.
    for (const int first : {0, 1}) {
        const QColor& each = first == 0 ? color : accent;
        drawFaded(painter, bounds, (1 - p) * each.alphaF(), [&](QPainter& q) {
            q.setPen(Qt::NoPen);
            q.setBrush(opaque(each));
            for (int i = first; i < 10; i += 2) {
                q.save();
                q.rotate(i * 36.0);
                q.drawPath(OverlayStyle::capsule(QRectF(-1.5, -distance - length / 2, 3, length)));
                q.restore();
            }
        });
    }
    painter.restore();
}

} // namespace corvelle
