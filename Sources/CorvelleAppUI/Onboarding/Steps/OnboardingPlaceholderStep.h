#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvelleAppUI/Onboarding/OnboardingPage.h"

namespace corvelle {

// A plain page for a step whose page cannot be made without a service the view was not given
// (the connect-agents page without the agent tool switch): its header, centred, and nothing
// else, so the flow can still be walked from end to end.
class OnboardingPlaceholderStep : public OnboardingPage {
    Q_OBJECT
public:
    OnboardingPlaceholderStep(OnboardingFlow& flow, OnboardingStep step, QWidget* parent = nullptr);
};

} // namespace corvelle
