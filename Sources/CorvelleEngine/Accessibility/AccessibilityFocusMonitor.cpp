/*
 * Follows the focused text field of the frontmost application and reports each changed read
 * through onUpdate_. Application switches, accessibility notifications, a repeating poll and a
 * geometry retry all lead to update, which reads the field, moves the field notifications to it
 * and compares the result with current_. One observer at a time is attached, to the active
 * application, and is replaced when another process comes forward. Callbacks do nothing before
 * start or after stop, and those that may come late hold a weak reference to alive_ to notice that
 * the monitor is gone.
 */
#include "CorvelleEngine/Accessibility/AccessibilityFocusMonitor.h"

#include "CorvelleEngine/Accessibility/AXElement.h"
#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvelleEngine/Accessibility/AppKind.h"
#include "CorvellePlatform/Platform.h"

namespace corvelle {

namespace {
// Attaching adds this list and detaching removes the same one, so the two stay matched.
const QStringList& applicationNotifications() {
    static const QStringList names{AXNames::focusedUIElementChanged, AXNames::focusedWindowChanged,
                                   AXNames::windowMoved, AXNames::windowResized};
    return names;
}
const QStringList& fieldNotifications() {
    static const QStringList names{AXNames::valueChanged, AXNames::selectedTextChanged,
                                   AXNames::uiElementDestroyed};
    return names;
}
} // namespace

AccessibilityFocusMonitor::AccessibilityFocusMonitor(std::shared_ptr<FocusedTextReader> reader)
    : AccessibilityFocusMonitor(std::move(reader), Platform::current().monotonic) {}

// accessibility_ is taken from reader_, because the parameter has been moved from by then. This
// needs a reader that is not null, and reader_ declared before accessibility_.
AccessibilityFocusMonitor::AccessibilityFocusMonitor(std::shared_ptr<FocusedTextReader> reader,
                                                     std::shared_ptr<Clock> clock)
    : reader_(std::move(reader)), clock_(std::move(clock)), accessibility_(reader_->accessibility()) {}

AccessibilityFocusMonitor::~AccessibilityFocusMonitor() {
    *alive_ = false;
    workspace_.cancel();
    pollTimer_.cancel();
    geometryRetry_.cancel();
    detachObserver();
}

void AccessibilityFocusMonitor::start() {
    if (isRunning_)
        return;
    // Set first: applicationDidActivate and update return at once while it is false, so the call
    // at the end would otherwise do nothing.
    isRunning_ = true;
    accessibility_.systemWide().setMessagingTimeout(AXElement::messagingTimeout);
    workspace_ = accessibility_.observeApplications(
        [this](const std::optional<RunningApplication>& application) { applicationDidActivate(application); },
        [this](const std::optional<RunningApplication>& application) {
            applicationDidTerminate(application);
        });
    schedulePoll();
    // The application already in front is passed in by hand, so that observation and the first
    // read need not wait for a switch.
    applicationDidActivate(accessibility_.frontmostApplication());
}

void AccessibilityFocusMonitor::stop() {
    if (!isRunning_)
        return;
    isRunning_ = false;
    workspace_.cancel();
    pollTimer_.cancel();
    geometryRetry_.cancel();
    detachObserver();
    // Cleared without calling onUpdate_. After a restart the first read is compared with none, so
    // a field that is still focused is announced again.
    current_ = FocusRead::none();
}

void AccessibilityFocusMonitor::schedulePoll() {
    std::weak_ptr<bool> alive = alive_;
    pollTimer_ = clock_->after(pollInterval, [this, alive] {
        if (alive.expired() || !isRunning_)
            return;
        // The next poll is set before the read, so that a stop() called from onUpdate_ cancels it.
        // Set afterwards, it would outlive that stop.
        schedulePoll();
        refresh(false, FocusReadOrigin::poll);
    });
}

void AccessibilityFocusMonitor::applicationDidActivate(const std::optional<RunningApplication>& application) {
    if (!isRunning_)
        return;
    if (application) {
        // An application already observed keeps its observer. One whose observer could not be made
        // has no observedPID_, so its next activation tries again. The monitor's own process is
        // not observed, though the read below still runs.
        if (!observedPID_ || *observedPID_ != application->processIdentifier) {
            detachObserver();
            if (application->processIdentifier != accessibility_.currentProcessIdentifier())
                attachObserver(application->processIdentifier);
        }
    } else if (observedPID_) {
        detachObserver();
    }
    refresh(false, FocusReadOrigin::notification);
}

void AccessibilityFocusMonitor::applicationDidTerminate(
    const std::optional<RunningApplication>& application) {
    if (!application)
        return;
    const int32_t pid = application->processIdentifier;
    // Process ids are reused by the system, so what was remembered about this one must not reach a
    // later application with the same number.
    reader_->manualAccessibilityPIDs.erase(pid);
    reader_->unresponsiveUntil.erase(pid);
    AppKind::forget(pid);
    if (observedPID_ == pid)
        detachObserver();
}

void AccessibilityFocusMonitor::attachObserver(int32_t pid) {
    std::weak_ptr<bool> alive = alive_;
    auto observer =
        accessibility_.createObserver(pid, [this, alive](const AccessibilityElement&, const QString& name) {
            if (!alive.expired())
                observerCallback(name);
        });
    if (!observer)
        return; // followed by the poll alone
    const AccessibilityElement application = accessibility_.application(pid);
    application.setMessagingTimeout(AXElement::messagingTimeout);
    for (const QString& name : applicationNotifications())
        observer->addNotification(application, name);
    // The members are set only once the observer exists, so a failure leaves the monitor plainly
    // detached. The caller detaches the old observer first.
    observer_ = std::move(observer);
    observedPID_ = pid;
    observedAppElement_ = application;
}

void AccessibilityFocusMonitor::detachObserver() {
    if (observer_) {
        if (observedAppElement_)
            for (const QString& name : applicationNotifications())
                observer_->removeNotification(*observedAppElement_, name);
        // Must come before observer_ is reset: observeField needs it to remove the field's
        // notifications.
        observeField(std::nullopt);
    }
    observer_.reset();
    observedPID_.reset();
    observedAppElement_.reset();
    observedField_.reset();
}

void AccessibilityFocusMonitor::observeField(const std::optional<AccessibilityElement>& element) {
    if ((element && observedField_ && *element == *observedField_) || (!element && !observedField_))
        return;
    if (observer_ && observedField_)
        for (const QString& name : fieldNotifications())
            observer_->removeNotification(*observedField_, name);
    observedField_.reset();
    // The observer was made for one process, so a field belonging to another is not registered.
    // observedField_ then stays empty, and each later read that finds a field tries again.
    if (observer_ && element && element->processIdentifier() &&
        element->processIdentifier() == observedPID_) {
        for (const QString& name : fieldNotifications())
            observer_->addNotification(*element, name);
        observedField_ = element;
    }
}

void AccessibilityFocusMonitor::observerCallback(const QString& notification) {
    if (!isRunning_)
        return;
    // A new focus or a vanished field is read at once. Typing, selection changes and window moves
    // come in bursts and go through scheduleRefresh.
    if (notification == AXNames::focusedUIElementChanged || notification == AXNames::uiElementDestroyed)
        refresh(false, FocusReadOrigin::notification);
    else
        scheduleRefresh();
}

void AccessibilityFocusMonitor::scheduleRefresh() {
    // The first notification starts the delay and later ones neither add a read nor extend it, so
    // constant typing cannot keep putting the read off.
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    clock_->after(coalescingDelay, [this, alive] {
        if (alive.expired())
            return;
        // Cleared before the read, so that a change arriving during it can schedule another. It is
        // cleared even when the monitor has stopped, or a restart would find it stuck.
        refreshScheduled_ = false;
        refresh(false, FocusReadOrigin::notification);
    });
}

void AccessibilityFocusMonitor::refresh(bool forceNotify, FocusReadOrigin origin) {
    update(forceNotify, origin, true);
}

void AccessibilityFocusMonitor::scheduleGeometryRetry() {
    const FocusedField* field = current_.focusedField();
    if (!field || (field->context.elementFrame && field->context.caretRect))
        return;
    std::weak_ptr<bool> alive = alive_;
    geometryRetry_.cancel();
    geometryRetry_ = clock_->after(geometryRetryDelay, [this, alive] {
        // Passes false for mayRetryGeometry, so a field that never gives its frame or caret is not
        // retried in a loop.
        if (!alive.expired())
            update(false, FocusReadOrigin::poll, false);
    });
}

void AccessibilityFocusMonitor::update(bool forceNotify, FocusReadOrigin origin, bool mayRetryGeometry) {
    if (!isRunning_)
        return;
    FocusRead read = reader_->read();
    // An unavailable read says nothing about the focus: current_ and the observed field stay as
    // they are.
    if (read.kind() == FocusRead::Case::unavailable)
        return;
    if (const FocusedField* field = read.focusedField())
        observeField(field->element);
    else
        observeField(std::nullopt);
    // Comes after observeField, so notifications follow the element even when the read counts as
    // equal. It also keeps polls of an unchanged field from setting off new geometry retries.
    if (!forceNotify && read == current_)
        return;
    current_ = std::move(read);
    // Looks at current_, so it follows the assignment; it precedes onUpdate_, so a stop() made
    // there cancels the retry too.
    if (mayRetryGeometry)
        scheduleGeometryRetry();
    if (onUpdate_)
        onUpdate_(current_, origin);
}

} // namespace corvelle
