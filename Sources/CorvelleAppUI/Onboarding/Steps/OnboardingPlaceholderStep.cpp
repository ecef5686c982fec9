#include "CorvelleAppUI/Onboarding/Steps/OnboardingPlaceholderStep.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingStepHeaderView.h"

#include <QVBoxLayout>

namespace corvelle {

OnboardingPlaceholderStep::OnboardingPlaceholderStep(OnboardingFlow& flow, OnboardingStep step,
                                                     QWidget* parent)
    : OnboardingPage(flow, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(56, 14, 56, 0);
    column->addStretch(1);
    const QString eyebrow = OnboardingSteps::group(step) == OnboardingSteps::Group::setup
                                ? OnboardingSteps::setupEyebrow(step)
                                : QStringLiteral("A one-minute tour");
    column->addWidget(new OnboardingStepHeaderView({eyebrow, title(step), std::nullopt, Qt::AlignHCenter}));
    column->addStretch(2);
}

QString OnboardingPlaceholderStep::title(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::beforeAfter:
        return QStringLiteral("Before and after");
    case OnboardingStep::liveDemo:
        return QStringLiteral("Watch it as you type");
    case OnboardingStep::agents:
        return QStringLiteral("What your AI tools send");
    case OnboardingStep::welcome:
    case OnboardingStep::permission:
    case OnboardingStep::signIn:
    case OnboardingStep::connectAgents:
    case OnboardingStep::finish:
        break;
    }
    return QStringLiteral("Corvelle");
}

} // namespace corvelle
