/*
 * Keeps pairs of element and notification for one process id and calls the callback when an event
 * fits one. The observer signs on with the session when built and off when destroyed; in between,
 * notify() and applicationEnded() go through the pairs. Both cast without a check, relying on
 * addNotification() to let in only elements backed by an AtspiElement.
 */
#include "CorvellePlatform/Linux/AtspiObserver.h"

#include "CorvellePlatform/Linux/AtspiElement.h"
#include "CorvellePlatform/Linux/AtspiSession.h"

namespace corvelle {

AtspiObserver::AtspiObserver(std::shared_ptr<AtspiSession> session, int32_t pid, Callback callback)
    : session_(std::move(session)), pid_(pid), callback_(std::move(callback)) {
    // The session gets a bare pointer, which the destructor must take back; session_ keeps the
    // session alive until then.
    session_->addObserver(this);
}

AtspiObserver::~AtspiObserver() {
    session_->removeObserver(this);
}

AXError AtspiObserver::addNotification(const AccessibilityElement& element, const QString& notification) {
    if (!dynamic_cast<const AtspiElement*>(element.backend()))
        return AXError::illegalArgument;
    // A pair already listed is not added twice, so one event calls back once for it.
    for (const auto& [registered, name] : registrations_)
        if (name == notification && registered == element)
            return AXError::success;
    registrations_.emplace_back(element, notification);
    return AXError::success;
}

AXError AtspiObserver::removeNotification(const AccessibilityElement& element, const QString& notification) {
    const auto before = registrations_.size();
    std::erase_if(registrations_, [&](const auto& registration) {
        return registration.second == notification && registration.first == element;
    });
    return registrations_.size() < before ? AXError::success : AXError::failure;
}

void AtspiObserver::notify(const QString& notification, bool onApplication,
                           const AtspiEventQueue::Event& event, const AccessibilityElement& source,
                           std::optional<int32_t> sourcePid) {
    // Copied: the callback may add or remove registrations.
    const auto registrations = registrations_;
    // A registration removed by a callback is still served in this round, and one added waits for
    // the next event.
    for (const auto& [element, name] : registrations) {
        if (name != notification)
            continue;
        const auto* backend = static_cast<const AtspiElement*>(element.backend());
        // An event without a process id fits no application registration, since an empty optional
        // never equals pid_.
        const bool matches = onApplication ? backend->kind() == AtspiElement::Kind::application &&
                                                 sourcePid == pid_ && element.processIdentifier() == pid_
                                           : backend->is(event.busName, event.path);
        if (matches && callback_)
            callback_(onApplication ? source : element, notification);
    }
}

void AtspiObserver::applicationEnded(const std::string& busName) {
    const auto registrations = registrations_;
    for (const auto& [element, name] : registrations) {
        const auto* backend = static_cast<const AtspiElement*>(element.backend());
        // An element without an accessible has no bus name to compare and is passed over.
        if (name == QLatin1String("AXUIElementDestroyed") && backend->accessible() &&
            AtspiCalls::busNameOf(backend->accessible()) == busName && callback_)
            callback_(element, name);
    }
}

} // namespace corvelle
