#include "CorvelleAppUI/Onboarding/OnboardingCardModifier.h"

#include "CorvelleOverlay/OverlayStyle.h"

#include <QPainter>

namespace corvelle {

void OnboardingCardModifier::paintBackground(QPainter& painter, const QRectF& rect, Appearance appearance,
                                             bool live) const {
    const QPainterPath shape = OverlayStyle::roundedRect(rect, cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (elevated)
        OverlayStyle::drawShadow(painter, shape, Theme::cardShadow().resolved(appearance), 18, QPointF(0, 8));
    painter.fillPath(shape, Theme::card().resolved(appearance));
    const QColor rule = Theme::cardRule().resolved(appearance);
    if (live) {
        OverlayStyle::strokeInsideFaded(painter, shape, rule, 1, cornerRadius);
    } else {
        OverlayStyle::strokeInside(painter, shape, rule, 1);
    }
    painter.restore();
}

} // namespace corvelle
