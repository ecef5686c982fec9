#pragma once

#include "CorvelleUIKit/Environment.h"

#include <QWidget>

namespace corvelle {

class OnboardingFlow;
class PaintedButton;

// A page of the onboarding window. It comes into view once (appeared(), at its first show) and
// goes once (disappeared(), when it is hidden, or at the latest when it is destroyed): the window
// hides the page of a step it leaves and deletes it soon after, so a page stops its timed work
// and polling there. Spontaneous hides and shows (the window minimised and restored) are not
// comings and goings. Main thread only.
class OnboardingPage : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingPage(OnboardingFlow& flow, QWidget* parent = nullptr);
    ~OnboardingPage() override;

    OnboardingFlow& flow() const { return *flow_; }
    // The button Return presses while the navigation bar is absent (the welcome page's); none
    // leaves Return to the bar's primary button.
    virtual PaintedButton* defaultButton() const { return nullptr; }
    // A page drawn from the window's top edge rather than below its top padding pads itself.
    virtual bool extendsUnderTopPadding() const { return false; }

    bool hasAppeared() const { return appeared_; }
    bool hasDisappeared() const { return disappeared_; }

    // Onboarding views that animate or act on the system stand still and start nothing in
    // onboarding snapshots.
    bool isSnapshot() const;

protected:
    virtual void appeared() {}
    virtual void disappeared() {}
    // Subclasses call it first thing in their destructors, so disappeared() still runs in them.
    void leave();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    OnboardingFlow* flow_;
    bool appeared_ = false;
    bool disappeared_ = false;
};

} // namespace corvelle
