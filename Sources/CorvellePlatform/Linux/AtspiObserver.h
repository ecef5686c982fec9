#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvellePlatform/Linux/AtspiEventQueue.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvelle {

class AtspiSession;

// An observer of one application's notifications: the session hands it each event, and it
// calls back for the registrations the event concerns. Main thread only.
class AtspiObserver final : public AccessibilityObserver {
public:
    AtspiObserver(std::shared_ptr<AtspiSession> session, int32_t pid, Callback callback);
    ~AtspiObserver() override;

    AXError addNotification(const AccessibilityElement& element, const QString& notification) override;
    AXError removeNotification(const AccessibilityElement& element, const QString& notification) override;

    // An event turned into `notification`: of the application (`onApplication`: focus, window
    // and bounds changes, delivered with `source`), or of the element the event is about.
    void notify(const QString& notification, bool onApplication, const AtspiEventQueue::Event& event,
                const AccessibilityElement& source, std::optional<int32_t> sourcePid);
    // The application's connection left the bus: its registered elements are gone with it.
    void applicationEnded(const std::string& busName);

private:
    std::shared_ptr<AtspiSession> session_;
    int32_t pid_;
    Callback callback_;
    std::vector<std::pair<AccessibilityElement, QString>> registrations_;
};

} // namespace corvelle
