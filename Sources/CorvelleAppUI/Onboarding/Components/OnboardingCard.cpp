/*
 * Splits the drawing of a card in two: the constructor gives an elevated card's shadow to its
 * blur-slide effect as a backdrop, and paint() fills only the flat card in the widget's own
 * rectangle.
 */
#include "CorvelleAppUI/Onboarding/Components/OnboardingCard.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <QPointer>

namespace corvelle {

OnboardingCard::OnboardingCard(double cornerRadius, bool elevated, QWidget* parent)
    : PaintedView(parent), modifier_{cornerRadius, elevated} {
    if (elevated) {
        // The callback holds the card weakly, so a call after the card is gone draws nothing.
        QPointer<OnboardingCard> self(this);
        OnboardingBlurSlideEffect::on(this).setBackdrop(
            [self](QPainter& painter, const QRectF& rect) {
                if (!self)
                    return;
                const QPainterPath shape = Drawing::roundedRect(rect, self->modifier_.cornerRadius);
                // The 18 and 8 are also the terms of shadowReach (18 * 1.5 + 8 = 35), so they must
                // change together.
                Drawing::drawShadow(painter, shape,
                                         Theme::cardShadow().resolved(self->environment().appearance), 18,
                                         QPointF(0, 8));
            },
            shadowReach);
    }
}

void OnboardingCard::paint(QPainter& painter, Clock::TimePoint) {
    // The shadow comes from the effect's backdrop; here only the card itself.
    OnboardingCardModifier flat = modifier_;
    // Cleared on a copy, so modifier() still reports the card's real elevation.
    flat.elevated = false;
    flat.paintBackground(painter, QRectF(rect()), environment().appearance);
}

} // namespace corvelle
