/*
 * Draws the pointer from a seven-point outline laid out on a 13 × 20 grid. paint() builds the
 * shape at the origin and lets the painter place and scale it, and bounds() gives the matching
 * area to repaint.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingCursor.h"

#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <array>

namespace corvelle {

QPainterPath OnboardingCursorShape::path(const QRectF& rect) const {
    static constexpr std::array<QPointF, 7> points{QPointF(0, 0),      QPointF(0, 17),     QPointF(4.2, 13.2),
                                                   QPointF(7, 19.5),   QPointF(9.6, 18.4), QPointF(6.9, 12.3),
                                                   QPointF(12.6, 12.3)};
    // A 26 × 40 rect doubles each point, so (4.2, 13.2) lands at (8.4, 26.4).
    const double sx = rect.width() / 13, sy = rect.height() / 20;
    QPainterPath path;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const QPointF p(rect.left() + points[k].x() * sx, rect.top() + points[k].y() * sy);
        if (k == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

void OnboardingCursor::paint(QPainter& painter, QPointF tip, double scale, double opacity) {
    if (opacity <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied, so a fade the caller has already set still holds.
    painter.setOpacity(painter.opacity() * opacity);
    // Translating before scaling keeps the tip, the shape's origin, fixed at any scale.
    painter.translate(tip);
    painter.scale(scale, scale);
    const QPainterPath shape = OnboardingCursorShape().path(QRectF(QPointF(0, 0), size));
    Drawing::drawShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.35f), 2.5, QPointF(0, 1.5));
    painter.fillPath(shape, Qt::black);
    QPen outline(Qt::white, 1.4);
    outline.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(shape, outline);
    painter.restore();
}

QRectF OnboardingCursor::bounds(QPointF tip, double scale) {
    // The 6.5 points do not shrink with the scale. At scale 1, a tip at (100, 50) gives a 26 × 33
    // area from (93.5, 43.5).
    const double margin = 2.5 * 2 + 1.5;
    return QRectF(tip, size * scale).adjusted(-margin, -margin, margin, margin);
}

} // namespace corvelle
