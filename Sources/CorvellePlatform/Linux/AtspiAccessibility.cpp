/*
 * Implements the accessibility service as a thin layer over one shared AtspiSession, which is also
 * handed to the elements and observers made here. Element and application lookups go through the
 * session, while the keyboard focus comes straight from X11. Some calls start the session first
 * and others rely on what it already has.
 */
#include "CorvellePlatform/Linux/AtspiAccessibility.h"

#include "CorvellePlatform/Linux/AtspiElement.h"
#include "CorvellePlatform/Linux/AtspiObserver.h"
#include "CorvellePlatform/Linux/AtspiSession.h"
#include "CorvellePlatform/Linux/X11Desktop.h"

#include <unistd.h>

namespace corvelle {

AtspiAccessibility::AtspiAccessibility() : session_(std::make_shared<AtspiSession>()) {}

AtspiAccessibility::~AtspiAccessibility() = default;

AccessibilityElement AtspiAccessibility::systemWide() {
    session_->start();
    return AccessibilityElement(
        std::make_shared<AtspiElement>(session_, AtspiElement::Kind::systemWide, AccessibleRef()));
}

AccessibilityElement AtspiAccessibility::application(int32_t processIdentifier) {
    AccessibleRef application = session_->applicationOf(processIdentifier);
    // No accessible for that process gives an empty element, not an error.
    if (!application)
        return {};
    return session_->wrap(std::move(application), true);
}

std::unique_ptr<AccessibilityObserver>
AtspiAccessibility::createObserver(int32_t processIdentifier, AccessibilityObserver::Callback callback) {
    // Null tells the caller that no observer exists: the process id was not positive or the
    // session could not start.
    if (processIdentifier <= 0 || !session_->start())
        return nullptr;
    return std::make_unique<AtspiObserver>(session_, processIdentifier, std::move(callback));
}

std::optional<RunningApplication> AtspiAccessibility::frontmostApplication() {
    session_->start();
    // Every read begins here.
    session_->openSnapshot();
    if (auto pid = session_->frontmostProcess())
        return session_->running(*pid);
    return std::nullopt;
}

std::optional<RunningApplication> AtspiAccessibility::runningApplication(int32_t processIdentifier) {
    return session_->running(processIdentifier);
}

int32_t AtspiAccessibility::currentProcessIdentifier() {
    return int32_t(::getpid());
}

std::optional<KeyboardFocus> AtspiAccessibility::keyboardFocus() {
    // Without an input focus there is no answer at all, whereas an unknown active window still
    // gives one, with 0 in its place.
    const auto focus = X11Desktop::inputFocus();
    if (!focus)
        return std::nullopt;
    return KeyboardFocus{*focus, X11Desktop::activeWindow().value_or(0)};
}

Subscription AtspiAccessibility::observeApplications(ApplicationHandler didActivate,
                                                     ApplicationHandler didTerminate) {
    return session_->observeApplications(std::move(didActivate), std::move(didTerminate));
}

// The deadline is a time point of this very clock, so the two are handed on together.
void AtspiAccessibility::setReadDeadline(std::shared_ptr<const Clock> clock, Clock::TimePoint deadline) {
    session_->setReadDeadline(std::move(clock), deadline);
}

} // namespace corvelle
