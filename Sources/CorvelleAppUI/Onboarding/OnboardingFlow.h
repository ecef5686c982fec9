#pragma once

#include "CorvellePlatform/CancellationToken.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace corvelle {

// The eight pages of onboarding, in order.
enum class OnboardingStep {
    welcome,
    beforeAfter,
    liveDemo,
    agents,
    permission,
    signIn,
    connectAgents,
    finish
};

namespace OnboardingSteps {
inline constexpr std::array<OnboardingStep, 8> allCases{
    OnboardingStep::welcome,       OnboardingStep::beforeAfter, OnboardingStep::liveDemo,
    OnboardingStep::agents,        OnboardingStep::permission,  OnboardingStep::signIn,
    OnboardingStep::connectAgents, OnboardingStep::finish};

enum class Group { introduction, demonstrations, setup, finish };

inline int rawValue(OnboardingStep step) {
    return static_cast<int>(step);
}
// The step of 0…7; nothing for any other value.
std::optional<OnboardingStep> fromRawValue(int raw);
std::optional<OnboardingStep> next(OnboardingStep step);
std::optional<OnboardingStep> previous(OnboardingStep step);
Group group(OnboardingStep step);
// "Setup · 2 of 3" for the setup steps; empty for the others, which never show it.
QString setupEyebrow(OnboardingStep step);
} // namespace OnboardingSteps

// The navigation bar's primary button as a step installs it.
struct OnboardingPrimaryAction {
    QString title;
    std::optional<QString> systemImage;
    bool isEnabled = true;
    // Disables the button and shows a spinner in place of the symbol.
    bool isBusy = false;
    std::function<void()> perform;
};

struct OnboardingSecondaryAction {
    QString title;
    std::function<void()> perform;
};

// How a change of step animates.
struct OnboardingTransition {
    // The gentle spring, or an ease-in-out curve of `duration` seconds under reduce motion.
    std::optional<Spring> spring;
    double duration = 0;
};

// The navigation state of one onboarding window. Published fields announce each assignment before
// it is stored (see Published.h). Main thread only.
class OnboardingFlow : public QObject {
    Q_OBJECT
public:
    explicit OnboardingFlow(OnboardingStep step = OnboardingStep::welcome, QObject* parent = nullptr);

    OnboardingStep step() const { return step_; }
    // +1 after a move forward, -1 after a move back.
    double direction() const { return direction_; }
    // The highest step shown so far; never decreases.
    OnboardingStep furthestStep() const { return furthestStep_; }
    const std::optional<OnboardingPrimaryAction>& primaryOverride() const { return primaryOverride_; }
    void setPrimaryOverride(std::optional<OnboardingPrimaryAction> action);
    const std::optional<OnboardingSecondaryAction>& secondaryAction() const { return secondaryAction_; }
    void setSecondaryAction(std::optional<OnboardingSecondaryAction> action);

    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool value) { reduceMotion_ = value; }
    void setOnFinish(std::function<void()> onFinish) { onFinish_ = std::move(onFinish); }

    // The only way the step changes: nothing for the current step; otherwise the direction, both
    // buttons cleared, then the step (and the furthest step) under transition().
    void go(OnboardingStep target);
    // The next step; past the last one, records completion and runs the finish action.
    void advance();
    // The previous step; nothing on the first.
    void back();
    // A progress dot: only steps already reached.
    void jump(OnboardingStep target);

    // The animation of the latest change of step.
    const OnboardingTransition& transition() const { return transition_; }

signals:
    void willChange();
    void stepChanged(corvelle::OnboardingStep step);
    void directionChanged(double direction);
    void furthestStepChanged(corvelle::OnboardingStep step);
    void primaryOverrideChanged();
    void secondaryActionChanged();

private:
    OnboardingStep step_;
    double direction_ = 1.0;
    OnboardingStep furthestStep_;
    std::optional<OnboardingPrimaryAction> primaryOverride_;
    std::optional<OnboardingSecondaryAction> secondaryAction_;
    bool reduceMotion_ = false;
    std::function<void()> onFinish_ = [] {};
    OnboardingTransition transition_;
};

namespace OnboardingClock {
// Waits `seconds` (whole milliseconds, the fraction dropped) on the platform's clock that keeps
// counting through a suspend: true when the time passed, false when `token` was cancelled before
// or during the wait.
QCoro::Task<bool> pause(double seconds, CancellationToken token);
} // namespace OnboardingClock

} // namespace corvelle
