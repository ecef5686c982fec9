#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingTimelineTask.h"
#include "CorvelleAppUI/Onboarding/OnboardingPage.h"

#include <QCoro/QCoroTask>
#include <QStringList>

namespace corvelle {

class OnboardingSwapView;
class OnboardingText;

// The first page: the wordmark, the tagline, a line that names the situations of the example
// messages one after another (every 2.4 s), a lead paragraph, "See it work" (the page's only way
// on, and what Return presses) and a caption; everything floats in from the top down. There is
// no navigation bar on this page.
class OnboardingWelcomeStep : public OnboardingPage {
    Q_OBJECT
public:
    explicit OnboardingWelcomeStep(OnboardingFlow& flow, QWidget* parent = nullptr);
    ~OnboardingWelcomeStep() override;

    // "For " + each example's situation + ".", in the examples' order.
    static const QStringList& situations();

    int situationIndex() const { return situationIndex_; }
    // The line shown now.
    OnboardingText* situationLine() const;
    PaintedButton* defaultButton() const override { return button_; }

protected:
    void appeared() override;
    void disappeared() override;

private:
    QCoro::Task<> rotate(CancellationToken token);
    void showSituation(bool animated);

    int situationIndex_ = 0;
    OnboardingSwapView* line_;
    PaintedButton* button_;
    OnboardingTimelineTask rotation_;
};

} // namespace corvelle
