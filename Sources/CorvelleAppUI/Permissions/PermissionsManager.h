#pragma once

#include "CorvellePlatform/Clock.h"

#include <QObject>
#include <memory>

namespace corvelle {

// The one place the user interface learns whether Corvelle may use the accessibility service:
// it publishes the trust, asks for it, and polls for the user's answer while someone wants a
// fresh value. Main thread only; lives for the whole process.
class PermissionsManager : public QObject {
    Q_OBJECT
public:
    static PermissionsManager& shared();
    // Test only: the next shared() answers `instance`, or a fresh manager when it is empty.
    static void setSharedForTesting(std::unique_ptr<PermissionsManager> instance);

    // Over the installed platform's accessibility service and monotonic clock.
    explicit PermissionsManager(QObject* parent = nullptr);
    ~PermissionsManager() override;

    bool isAccessibilityGranted() const { return isAccessibilityGranted_; }
    // Granted, and the account is not signed out.
    bool isReady() const;

    // Asks for the permission; while the answer is awaited (up to 180 s) the value is polled.
    void requestAccessibility();
    // Re-reads the trust and publishes a change.
    void refresh();
    // A client that shows the permission registers its wish for a fresh value every second.
    // Calls must be paired.
    void beginPolling();
    void endPolling();
    // The desktop's own accessibility settings.
    void openAccessibilitySettings();

signals:
    // Only on a real change.
    void isAccessibilityGrantedChanged(bool granted);

private:
    void publish(bool granted);
    void schedulePoll();

    bool isAccessibilityGranted_ = false;
    int pollingClients_ = 0;
    bool isPollingForGrant_ = false;
    Clock::TimePoint grantPollDeadline_{};
    TimerHandle pollTimer_;
    std::shared_ptr<Clock> clock_;
};

} // namespace corvelle
