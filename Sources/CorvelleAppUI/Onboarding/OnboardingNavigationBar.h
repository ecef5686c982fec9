#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvelleUIKit/PaintedView.h"

#include <vector>

namespace corvelle {

class OnboardingProgressDots;
class OnboardingSwapView;
class PaintedButton;

// The bar along the bottom of every onboarding page but the welcome page, 64 high: Back (kept
// in place but invisible and disabled on the first step), the step's secondary button when it
// installed one (entering and leaving with a scale from 0.9 and a fade), and the primary button
// (the step's, else "Continue" with the advance rule); the progress dots sit in its middle and a
// hairline of Theme.rule runs along its top. It follows the flow's buttons as they change.
class OnboardingNavigationBar : public PaintedView {
    Q_OBJECT
public:
    explicit OnboardingNavigationBar(OnboardingFlow& flow, QWidget* parent = nullptr);

    static constexpr int height = 64;

    PaintedButton* backButton() const { return back_; }
    // The secondary button while one is installed.
    PaintedButton* secondaryButton() const;
    PaintedButton* primaryButton() const { return primary_; }
    OnboardingProgressDots* dots() const { return dots_; }
    // The controls as Tab should reach them: Back, the secondary and primary buttons, the dots.
    std::vector<QWidget*> keyboardOrder() const;

    // The primary button's action: the installed one, else the default "Continue".
    OnboardingPrimaryAction primaryAction() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::ToolBar; }
    QString accessibleText() const override { return QStringLiteral("Navigation"); }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showBack(OnboardingStep step);
    void showSecondary();
    void showPrimary();

    OnboardingFlow* flow_;
    PaintedButton* back_;
    OnboardingSwapView* secondary_;
    QString secondaryTitle_;
    PaintedButton* primary_;
    OnboardingProgressDots* dots_;
};

} // namespace corvelle
