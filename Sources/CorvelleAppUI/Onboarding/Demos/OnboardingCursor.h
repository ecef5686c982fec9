#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace corvelle {

// The outline of the demonstrations' arrow pointer, tip at the top-leading corner.
struct OnboardingCursorShape {
    // The outline scaled into `rect`.
    QPainterPath path(const QRectF& rect) const;
};

// The drawn mouse pointer that travels to a control and presses it: black with a white outline
// and a soft shadow, 13 × 20 points. Pressed, it shrinks towards its tip, so the tip stays on
// the point it touches.
class OnboardingCursor {
public:
    static constexpr QSizeF size{13, 20};
    static constexpr double pressedScale = 0.82;

    // Draws the pointer with its tip at `tip`, scaled by `scale` about the tip (1 at rest,
    // pressedScale while pressed, values between while the press animates).
    static void paint(QPainter& painter, QPointF tip, double scale = 1, double opacity = 1);
    // The area the pointer covers at that scale, shadow included.
    static QRectF bounds(QPointF tip, double scale = 1);
};

} // namespace corvelle
