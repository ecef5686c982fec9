#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvellePlatform/Scripted/ManualClock.h"

#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace corvelle {

// One element as a test scripts it: what it answers, what may be written, how slow it is.
// The element's identity is this object: elements made from it are equal.
struct ScriptedElementState {
    // Answers by attribute name; a missing name answers attributeUnsupported.
    std::map<QString, AXAnswer> attributes;
    std::map<QString, bool> settable;
    // Answers parameterised attributes; none: parameterizedAttributeUnsupported.
    std::function<AXAnswer(const QString& name, const AXValue& parameter)> parameterized;
    // The name lists; when not given, the keys of `attributes` and nothing.
    std::optional<QStringList> attributeNames;
    QStringList parameterizedNames;
    std::optional<int32_t> processIdentifier;
    // When set, every message fails with it (cannotComplete: the application does not answer).
    std::optional<AXError> failure;
    // Each message moves the platform's manual clock on by this much.
    Clock::Duration delay{0};
    // Attributes written, in order, and whether a write changes `attributes`.
    std::vector<std::pair<QString, AXValue>> writes;
    bool applyWrites = true;
    // Every message received, by name ("AXValue", "AXBoundsForRange", "attributeNames", ...).
    std::vector<QString> received;
    double messagingTimeout = 0;

    void set(const QString& name, AXValue value) {
        attributes[name] = AXAnswer{AXError::success, std::move(value)};
    }
    void fail(const QString& name, AXError error) { attributes[name] = AXAnswer::failed(error); }
};

class ScriptedAccessibility;

// The observers made by the code under test, as the control interface sees them.
struct ScriptedObserverRecord {
    int32_t processIdentifier = 0;
    std::vector<std::pair<AccessibilityElement, QString>> registrations;
    bool alive = true;
};

// A deterministic accessibility service. Production interface: Accessibility. The rest is the
// control interface a test drives it with: it puts applications and elements in place, posts
// notifications and workspace events, and reads what the code asked and registered.
class ScriptedAccessibility final : public Accessibility {
public:
    explicit ScriptedAccessibility(ManualClock* clock = nullptr);
    ~ScriptedAccessibility() override;

    // Production interface.
    AccessibilityElement systemWide() override { return element(systemWide_); }
    AccessibilityElement application(int32_t processIdentifier) override;
    std::unique_ptr<AccessibilityObserver> createObserver(int32_t processIdentifier,
                                                          AccessibilityObserver::Callback callback) override;
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(int32_t processIdentifier) override;
    int32_t currentProcessIdentifier() override { return ownProcess_; }
    std::optional<KeyboardFocus> keyboardFocus() override { return keyboardFocus_; }
    Subscription observeApplications(ApplicationHandler didActivate,
                                     ApplicationHandler didTerminate) override;

    // Control interface.
    std::shared_ptr<ScriptedElementState>
    makeElement(std::optional<int32_t> processIdentifier = std::nullopt);
    AccessibilityElement element(const std::shared_ptr<ScriptedElementState>& state);
    // Adds a running application with its application element (returned).
    std::shared_ptr<ScriptedElementState> addApplication(const RunningApplication& application);
    std::shared_ptr<ScriptedElementState> applicationState(int32_t processIdentifier) const;
    std::shared_ptr<ScriptedElementState> systemWideState() const { return systemWide_; }
    void setFrontmost(std::optional<int32_t> processIdentifier) { frontmost_ = processIdentifier; }
    void setOwnProcess(int32_t processIdentifier) { ownProcess_ = processIdentifier; }
    // Where the keyboard goes (nothing: the desktop cannot tell, as at first).
    void setKeyboardFocus(std::optional<KeyboardFocus> focus) { keyboardFocus_ = focus; }
    void refuseObservers(int32_t processIdentifier) { refusedObservers_.push_back(processIdentifier); }
    // Makes the application frontmost and tells the subscribers (nothing: no application).
    void activate(std::optional<int32_t> processIdentifier);
    // Removes the application and tells the subscribers.
    void terminate(int32_t processIdentifier);
    // Delivers a notification about an element to every live observer that registered it.
    // Returns how many callbacks ran.
    int post(const AccessibilityElement& element, const QString& notification);
    // Same for an application-level notification: registrations on that process's application
    // element, with the given element as the one named in the callback.
    int postToApplication(int32_t processIdentifier, const QString& notification,
                          const AccessibilityElement& element = {});
    const std::vector<std::shared_ptr<ScriptedObserverRecord>>& observers() const { return observerRecords_; }
    int liveObserverCount() const;
    int applicationSubscriberCount() const { return int(watches_.size()); }
    // Messages received by every element, in order: (element, name).
    const std::vector<std::pair<const ScriptedElementState*, QString>>& messages() const { return messages_; }
    void clearMessages() { messages_.clear(); }

    // Called by elements for each message they receive.
    void noteMessage(ScriptedElementState& state, const QString& name);

private:
    struct Watch {
        uint64_t id;
        ApplicationHandler didActivate;
        ApplicationHandler didTerminate;
    };
    struct Application {
        RunningApplication info;
        std::shared_ptr<ScriptedElementState> element;
    };
    class Observer;

    ManualClock* clock_;
    std::shared_ptr<ScriptedElementState> systemWide_;
    std::map<int32_t, Application> applications_;
    std::optional<int32_t> frontmost_;
    int32_t ownProcess_ = 1;
    std::optional<KeyboardFocus> keyboardFocus_;
    std::vector<int32_t> refusedObservers_;
    std::vector<std::shared_ptr<ScriptedObserverRecord>> observerRecords_;
    std::vector<std::pair<std::shared_ptr<ScriptedObserverRecord>, AccessibilityObserver::Callback>>
        callbacks_;
    std::vector<Watch> watches_;
    uint64_t nextWatch_ = 1;
    std::vector<std::pair<const ScriptedElementState*, QString>> messages_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace corvelle
