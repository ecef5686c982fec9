#include "CorvelleAppUI/Onboarding/OnboardingBurst.h"

#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/RasterBands.h"

#include <QPainter>
#include <QPainterPath>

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
    // The ring and each ray in an opaque colour, faded as one, each through a picture of its own
    // bounds: drawn translucent, every frame's shapes would be filled by the raster engine's
    // thread pool.
    const double ringScale = p * 0.9 + 0.3;
    const double r = size / 2 * ringScale;
    const double pen = (1 - p) * 3 + 0.5;
    drawFaded(painter, QRectF(-r, -r, 2 * r, 2 * r).adjusted(-pen, -pen, pen, pen),
              (1 - p) * 0.8 * color.alphaF(), [&](QPainter& q) {
                  q.setPen(QPen(opaque(color), pen));
                  q.setBrush(Qt::NoBrush);
                  q.drawEllipse(QPointF(0, 0), r, r);
              });
    const double length = (1 - p) * 9 + 1;
    const double distance = size * 0.25 + size * 0.3 * p;
    // The rays never overlap: those of one opacity fade as one picture, not a picture each.
    QPainterPath rays[2];
    for (int i = 0; i < 10; ++i)
        rays[i % 2].addPath(QTransform().rotate(i * 36.0).map(
            Drawing::capsule(QRectF(-1.5, -distance - length / 2, 3, length))));
    const QColor tones[2] = {color, accent};
    auto fill = [&](QPainter& q, int k) { q.fillPath(rays[k], opaque(tones[k])); };
    if (color.alpha() == accent.alpha()) {
        drawFaded(painter, rays[0].boundingRect().united(rays[1].boundingRect()).adjusted(-1, -1, 1, 1),
                  (1 - p) * color.alphaF(), [&](QPainter& q) {
                      fill(q, 0);
                      fill(q, 1);
                  });
    } else {
        for (int k = 0; k < 2; ++k)
            drawFaded(painter, rays[k].boundingRect().adjusted(-1, -1, 1, 1), (1 - p) * tones[k].alphaF(),
                      [&](QPainter& q) { fill(q, k); });
    }
    painter.restore();
}

QRectF OnboardingBurst::bounds(QPointF centre, double size) {
    // The ring reaches 0.6 of the size, the rays' far ends 0.55 and half their length.
    const double reach = size * 0.6 + 8;
    return QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
}

} // namespace corvelle
