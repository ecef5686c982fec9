#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvelleAppUI/Support/PaintedControl.h"

#include <array>

namespace corvelle {

class OnboardingProgressDots;

// One dot as the user acts on it: a press (click, Space, Return or the accessibility press)
// jumps to its step when that step was reached. Named "Step N of 8" and selected on the current
// step. It draws only its focus ring; the row draws the dots.
class OnboardingProgressDot : public PaintedControl {
    Q_OBJECT
public:
    OnboardingProgressDot(OnboardingProgressDots& row, OnboardingStep step);

    OnboardingStep step() const { return step_; }
    QString accessibleText() const override;
    QAccessible::State accessibleState() const override;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    std::optional<FocusRing> focusRing() const override;

private:
    OnboardingProgressDots* row_;
    OnboardingStep step_;
};

// One capsule per step, 7 high and 7 apart: the current one 24 wide in Theme.accent, the others
// 7 wide in Theme.ink (0.35 before the current step, 0.14 after), a group's first dot set off by
// 9; changes of step animate with Theme.spring. Each dot's hit area is its frame grown by 4.
class OnboardingProgressDots : public PaintedView {
    Q_OBJECT
public:
    explicit OnboardingProgressDots(OnboardingFlow& flow, QWidget* parent = nullptr);

    static constexpr double height = 7;
    static constexpr double spacing = 7;

    OnboardingFlow& flow() const { return *flow_; }
    // The step the dots show (the flow's, once it has stored it).
    OnboardingStep step() const { return step_; }
    OnboardingProgressDot* dot(OnboardingStep step) const {
        return dots_[std::size_t(OnboardingSteps::rawValue(step))];
    }
    // The dots' frames when the flow stands at `current`, from the row's left edge.
    static std::array<QRectF, 8> frames(OnboardingStep current);
    // A dot's frame at that instant, as drawn.
    QRectF frameAt(OnboardingStep step, Clock::TimePoint now) const;
    QColor colorAt(OnboardingStep step, Clock::TimePoint now) const;

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    QString accessibleText() const override { return QStringLiteral("Progress"); }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow(OnboardingStep step);
    void placeDots();
    // Only a dot that moves the flow is a Tab stop: one of a step reached, not the current one.
    void offerDots(OnboardingStep furthest);
    QPointF origin() const;

    OnboardingFlow* flow_;
    OnboardingStep step_;
    std::array<OnboardingProgressDot*, 8> dots_{};
    // Per dot: how current it is, and how far it is "before" the current step.
    std::array<AnimatedValue, 8> current_;
    std::array<AnimatedValue, 8> before_;
};

} // namespace corvelle
