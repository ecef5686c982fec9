/*
 * Shows just the setup header of the given step, set a little above the middle of the page.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingPlaceholderStep.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingStepHeaderView.h"

#include <QVBoxLayout>

namespace corvelle {

OnboardingPlaceholderStep::OnboardingPlaceholderStep(OnboardingFlow& flow, OnboardingStep step,
                                                     QWidget* parent)
    : OnboardingPage(flow, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(56, 14, 56, 0);
    // Spare height is shared 1 to 2: of 300, 100 goes above the header and 200 below.
    column->addStretch(1);
    column->addWidget(new OnboardingStepHeaderView(
        {OnboardingSteps::setupEyebrow(step), QStringLiteral("Corvelle"), std::nullopt, Qt::AlignHCenter}));
    column->addStretch(2);
}

} // namespace corvelle
