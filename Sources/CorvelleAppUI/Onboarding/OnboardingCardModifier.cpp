/*
 * Paints the card back to front from one rounded path: the shadow if elevated, then the fill, then
 * the hairline on top.
 */
#include "CorvelleAppUI/Onboarding/OnboardingCardModifier.h"

#include "CorvelleUIKit/Drawing.h"

#include <QPainter>

namespace corvelle {

void OnboardingCardModifier::paintBackground(QPainter& painter, const QRectF& rect, Appearance appearance,
                                             bool live) const {
    const QPainterPath shape = Drawing::roundedRect(rect, cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (elevated)
        Drawing::drawShadow(painter, shape, Theme::cardShadow().resolved(appearance), 18, QPointF(0, 8));
    painter.fillPath(shape, Theme::card().resolved(appearance));
    const QColor rule = Theme::cardRule().resolved(appearance);
    // Both branches draw the same colour 1 wide inside the edge and differ only in how it is
    // blended.
    if (live) {
        Drawing::strokeInsideFaded(painter, shape, rule, 1, cornerRadius);
    } else {
        Drawing::strokeInside(painter, shape, rule, 1);
    }
    painter.restore();
}

} // namespace corvelle
