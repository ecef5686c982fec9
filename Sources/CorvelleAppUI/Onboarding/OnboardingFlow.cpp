/*
 * Keeps the place in a fixed sequence of steps and tells listeners when it moves. advance(),
 * back() and jump() pick a target and hand it to go(), which stores direction, buttons, transition
 * and step in that order, so a listener to stepChanged finds the first three already up to date.
 * The helpers do the arithmetic on step numbers, and a separate coroutine gives cancellable waits.
 */
#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"

#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Published.h"
#include "CorvelleShared/Settings/AppSettings.h"

#include <chrono>
#include <cmath>

namespace corvelle {

namespace OnboardingSteps {

std::optional<OnboardingStep> fromRawValue(int raw) {
    // The check also marks the ends of the sequence: previous() of the first step asks for -1 and
    // next() of the last for 8, and both get nothing.
    if (raw < 0 || raw >= int(allCases.size()))
        return std::nullopt;
    return allCases[std::size_t(raw)];
}

std::optional<OnboardingStep> next(OnboardingStep step) {
    return fromRawValue(rawValue(step) + 1);
}

std::optional<OnboardingStep> previous(OnboardingStep step) {
    return fromRawValue(rawValue(step) - 1);
}

Group group(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::welcome:
        return Group::introduction;
    case OnboardingStep::beforeAfter:
    case OnboardingStep::liveDemo:
    case OnboardingStep::agents:
        return Group::demonstrations;
    case OnboardingStep::permission:
    case OnboardingStep::signIn:
    case OnboardingStep::connectAgents:
        return Group::setup;
    case OnboardingStep::finish:
        break;
    }
    return Group::finish;
}

QString setupEyebrow(OnboardingStep step) {
    if (group(step) != Group::setup)
        return {};
    // Counts from the permission step: signIn is 5 and permission 4, so 5 - 4 + 1 gives 2. The
    // fixed 3 must match the number of steps that group() puts in setup.
    const int position = rawValue(step) - rawValue(OnboardingStep::permission) + 1;
    return QStringLiteral("Setup \u00B7 %1 of 3").arg(position);
}

} // namespace OnboardingSteps

OnboardingFlow::OnboardingFlow(OnboardingStep step, QObject* parent)
    : QObject(parent), step_(step), furthestStep_(step) {}

void OnboardingFlow::setPrimaryOverride(std::optional<OnboardingPrimaryAction> action) {
    emit willChange();
    primaryOverride_ = std::move(action);
    emit primaryOverrideChanged();
}

void OnboardingFlow::setSecondaryAction(std::optional<OnboardingSecondaryAction> action) {
    emit willChange();
    secondaryAction_ = std::move(action);
    emit secondaryActionChanged();
}

void OnboardingFlow::go(OnboardingStep target) {
    if (target == step_)
        return;
    publish(this, direction_, step_ < target ? 1.0 : -1.0, &OnboardingFlow::directionChanged);
    // Cleared before the step is published, so buttons installed in answer to stepChanged are not
    // wiped.
    setPrimaryOverride(std::nullopt);
    setSecondaryAction(std::nullopt);
    transition_ = reduceMotion_ ? OnboardingTransition{std::nullopt, 0.35}
                                : OnboardingTransition{Theme::gentle, Theme::gentle.settlingDuration()};
    publish(this, step_, target, &OnboardingFlow::stepChanged);
    if (furthestStep_ < target)
        publish(this, furthestStep_, target, &OnboardingFlow::furthestStepChanged);
}

void OnboardingFlow::advance() {
    if (const auto next = OnboardingSteps::next(step_)) {
        go(*next);
        return;
    }
    // Recorded before the finish action runs, so the record does not depend on what that action
    // does.
    AppSettings::shared().setHasCompletedOnboarding(true);
    onFinish_();
}

void OnboardingFlow::back() {
    if (const auto previous = OnboardingSteps::previous(step_))
        go(*previous);
}

void OnboardingFlow::jump(OnboardingStep target) {
    if (target <= furthestStep_)
        go(target);
}

namespace OnboardingClock {

QCoro::Task<bool> pause(double seconds, CancellationToken token) {
    if (token.isCancelled())
        co_return false;
    const auto milliseconds = std::chrono::milliseconds(static_cast<long long>(std::trunc(seconds * 1000)));
    // The local shared pointer keeps the clock alive while the coroutine is suspended.
    const std::shared_ptr<Clock> clock = Platform::current().boottime;
    co_await clock->sleep(milliseconds, token);
    co_return !token.isCancelled();
}

} // namespace OnboardingClock

} // namespace corvelle
