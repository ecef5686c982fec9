#pragma once

#include "CorvelleEngine/Accessibility/FocusMonitoring.h"
#include "CorvelleEngine/Accessibility/FocusedTextReader.h"
#include "CorvellePlatform/Clock.h"

#include <memory>
#include <optional>

namespace corvelle {

// Turns the focused text reader into a stream of changes: reads whenever something may have
// changed (another application activated, focus, window, text or selection changes, the field
// destroyed) and on a steady poll, and passes on each read that differs from the last one
// passed on. Observes at most one application (the active one, unless it is this one) and one
// field. A field passed on without its frame or caret rectangle (an application still laying out
// what changed) is read once more shortly after, not only at the next poll. One per process, main
// thread only.
class AccessibilityFocusMonitor final : public FocusMonitoring {
public:
    static constexpr Clock::Duration pollInterval = std::chrono::milliseconds(750);
    static constexpr Clock::Duration coalescingDelay = std::chrono::milliseconds(30);
    static constexpr Clock::Duration geometryRetryDelay = std::chrono::milliseconds(100);

    // Over the installed platform's monotonic clock.
    explicit AccessibilityFocusMonitor(std::shared_ptr<FocusedTextReader> reader);
    AccessibilityFocusMonitor(std::shared_ptr<FocusedTextReader> reader, std::shared_ptr<Clock> clock);
    ~AccessibilityFocusMonitor() override;
    AccessibilityFocusMonitor(const AccessibilityFocusMonitor&) = delete;
    AccessibilityFocusMonitor& operator=(const AccessibilityFocusMonitor&) = delete;

    void setOnUpdate(UpdateHandler handler) override { onUpdate_ = std::move(handler); }
    void start() override;
    void stop() override;
    void refresh(bool forceNotify, FocusReadOrigin origin) override;

    const FocusRead& current() const { return current_; }
    bool isRunning() const { return isRunning_; }
    FocusedTextReader& reader() const { return *reader_; }
    std::optional<int32_t> observedPID() const { return observedPID_; }
    const std::optional<AccessibilityElement>& observedField() const { return observedField_; }
    bool isRefreshScheduled() const { return refreshScheduled_; }

private:
    void applicationDidActivate(const std::optional<RunningApplication>& application);
    void applicationDidTerminate(const std::optional<RunningApplication>& application);
    void attachObserver(int32_t pid);
    void detachObserver();
    void observeField(const std::optional<AccessibilityElement>& element);
    void scheduleRefresh();
    void schedulePoll();
    void observerCallback(const QString& notification);
    void update(bool forceNotify, FocusReadOrigin origin, bool mayRetryGeometry);
    void scheduleGeometryRetry();

    std::shared_ptr<FocusedTextReader> reader_;
    std::shared_ptr<Clock> clock_;
    Accessibility& accessibility_;
    UpdateHandler onUpdate_;
    FocusRead current_ = FocusRead::none();
    bool isRunning_ = false;
    std::unique_ptr<AccessibilityObserver> observer_;
    std::optional<int32_t> observedPID_;
    std::optional<AccessibilityElement> observedAppElement_;
    std::optional<AccessibilityElement> observedField_;
    TimerHandle pollTimer_;
    TimerHandle geometryRetry_;
    Subscription workspace_;
    bool refreshScheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace corvelle
