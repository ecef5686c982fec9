#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvelleAppUI/Onboarding/OnboardingPage.h"

namespace corvelle {

// A plain page for a step whose own page is not there yet: its header, centred, and nothing
// else, so the flow can be walked from end to end.
class OnboardingPlaceholderStep : public OnboardingPage {
    Q_OBJECT
public:
    OnboardingPlaceholderStep(OnboardingFlow& flow, OnboardingStep step, QWidget* parent = nullptr);

    static QString title(OnboardingStep step);
};

} // namespace corvelle
