#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/Subscription.h"

#include <QObject>
#include <memory>

namespace corvelle {

class AccessibilityTrust;
class TrustPoller;

// The one place the user interface learns whether Corvelle may use the accessibility service:
// it publishes the trust, asks for it, and polls for the user's answer while someone wants a
// fresh value. The desktop is never waited for: a read is started and its answer published when
// it arrives (the platform's AccessibilityTrust), so the value is false until the first answer.
// Answers also come from the desktop's own change broadcasts and whenever Corvelle becomes the
// active application. Main thread only; lives for the whole process.
class PermissionsManager : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds pollInterval{1};
    static constexpr std::chrono::seconds grantWait{180};

    static PermissionsManager& shared();
    // Test only: the next shared() answers `instance`, or a fresh manager when it is empty.
    static void setSharedForTesting(std::unique_ptr<PermissionsManager> instance);

    // Over the installed platform's accessibility trust and monotonic clock.
    explicit PermissionsManager(QObject* parent = nullptr);
    PermissionsManager(std::shared_ptr<AccessibilityTrust> trust, std::shared_ptr<Clock> clock,
                       QObject* parent = nullptr);
    ~PermissionsManager() override;

    bool isAccessibilityGranted() const { return isAccessibilityGranted_; }
    // Granted, and the account is not signed out.
    bool isReady() const;
    // Whether the desktop has answered at least once since the manager was made.
    bool hasAnswered() const;

    // Asks for the permission: on Linux this switches the desktop's accessibility on (there is no
    // prompt). While the answer is awaited (up to 180 s after the latest request) the value is
    // polled.
    void requestAccessibility();
    // Reads the trust anew; a change is published when the answer arrives.
    void refresh();
    // A client that shows the permission registers its wish for a fresh value every second (the
    // trust's shared poller, which the engine's wait reads through too). Calls must be paired.
    void beginPolling();
    void endPolling();
    // The desktop's own accessibility settings; where this desktop has none we know, switches
    // accessibility on directly (as requestAccessibility()) and answers false, so the caller can
    // say what the switch is instead.
    bool openAccessibilitySettings();

    // Test view of the polling state.
    int pollingClients() const { return pollingClients_; }
    bool isPolling() const { return polling_.isActive(); }
    bool isPollingForGrant() const { return isPollingForGrant_; }

signals:
    // Only on a real change.
    void isAccessibilityGrantedChanged(bool granted);
    // The desktop's first answer arrived (hasAnswered() is true from then on).
    void firstAnswerArrived();

private:
    void answered(bool trusted);
    void publish(bool granted);
    void endGrantPolling();
    void checkGrantDeadline();

    std::shared_ptr<AccessibilityTrust> trust_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<TrustPoller> poller_;
    bool isAccessibilityGranted_ = false;
    bool hasAnswered_ = false;
    int pollingClients_ = 0;
    bool isPollingForGrant_ = false;
    Clock::TimePoint grantPollDeadline_{};
    Subscription polling_;
};

} // namespace corvelle
