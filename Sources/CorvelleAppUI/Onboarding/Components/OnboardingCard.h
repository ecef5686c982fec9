#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingCardModifier.h"
#include "CorvelleUIKit/PaintedView.h"

namespace corvelle {

// Content on an onboarding card (OnboardingCardModifier): a rounded rectangle of Theme.card
// with a hairline inside its edge and, when elevated, a soft shadow 8 points down. The shadow
// lies outside the card's rectangle and is drawn by the card's blur-slide effect, so it floats
// in, slides and fades with the card. Give it a layout of its own for its content.
class OnboardingCard : public PaintedView {
    Q_OBJECT
public:
    OnboardingCard(double cornerRadius, bool elevated, QWidget* parent = nullptr);

    const OnboardingCardModifier& modifier() const { return modifier_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }

    // How far the shadow reaches outside the card.
    static constexpr double shadowReach = 18 * 1.5 + 8;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    OnboardingCardModifier modifier_;
};

} // namespace corvelle
