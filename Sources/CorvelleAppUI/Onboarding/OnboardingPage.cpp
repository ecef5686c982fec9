/*
 * Turns Qt's show and hide events into at most one arrival and one departure for each page, using
 * two flags that are set once and not reset.
 */
#include "CorvelleAppUI/Onboarding/OnboardingPage.h"

#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"

#include <QShowEvent>

namespace corvelle {

OnboardingPage::OnboardingPage(OnboardingFlow& flow, QWidget* parent) : QWidget(parent), flow_(&flow) {}

OnboardingPage::~OnboardingPage() = default;

bool OnboardingPage::isSnapshot() const {
    const EnvironmentValues values = EnvironmentValues::at(this);
    return EnvironmentValues::at(this, onboardingSnapshotMode) || values.snapshot;
}

void OnboardingPage::leave() {
    // A page that was never shown is not told it left, and a second call, such as the destructor's
    // after a hide, does nothing.
    if (appeared_ && !disappeared_) {
        disappeared_ = true;
        disappeared();
    }
}

void OnboardingPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && !appeared_) {
        appeared_ = true;
        appeared();
    }
}

void OnboardingPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        leave();
}

} // namespace corvelle
