#include "CorvelleAppUI/Permissions/PermissionsManager.h"

#include "CorvellePlatform/AccessibilityTrust.h"
#include "CorvellePlatform/Platform.h"
#include "CorvellePlatform/TrustPoller.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/SharedInstance.h"

#include <QGuiApplication>

namespace corvelle {

PermissionsManager& PermissionsManager::shared() {
    return SharedInstance<PermissionsManager>::get([] { return std::make_unique<PermissionsManager>(); });
}

void PermissionsManager::setSharedForTesting(std::unique_ptr<PermissionsManager> instance) {
    SharedInstance<PermissionsManager>::replace(std::move(instance));
}

PermissionsManager::PermissionsManager(QObject* parent)
    : PermissionsManager(Platform::current().trust, Platform::current().monotonic, parent) {}

PermissionsManager::PermissionsManager(std::shared_ptr<AccessibilityTrust> trust,
                                       std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), trust_(std::move(trust)), clock_(std::move(clock)),
      poller_(TrustPoller::shared(trust_, clock_)) {
    // Answers to anyone's read (the engine's poll among them) and the desktop's broadcasts.
    connect(trust_.get(), &AccessibilityTrust::answered, this, &PermissionsManager::answered);
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
    // An answer the desktop gave before the manager existed counts as its first.
    if (trust_->hasAnswered())
        answered(trust_->isTrusted());
    else
        trust_->refresh();
}

PermissionsManager::~PermissionsManager() {
    polling_.cancel();
}

bool PermissionsManager::isReady() const {
    return isAccessibilityGranted_ && AccountModel::shared().state().isSignedIn();
}

bool PermissionsManager::hasAnswered() const {
    return hasAnswered_;
}

void PermissionsManager::publish(bool granted) {
    if (granted == isAccessibilityGranted_)
        return;
    isAccessibilityGranted_ = granted;
    emit isAccessibilityGrantedChanged(granted);
}

void PermissionsManager::answered(bool trusted) {
    publish(trusted);
    if (trusted && isPollingForGrant_)
        endGrantPolling();
    if (!std::exchange(hasAnswered_, true))
        emit firstAnswerArrived();
}

void PermissionsManager::endGrantPolling() {
    isPollingForGrant_ = false;
    endPolling(); // the pending grant's client leaves
}

void PermissionsManager::refresh() {
    checkGrantDeadline();
    trust_->refresh();
}

void PermissionsManager::checkGrantDeadline() {
    // The deadline is the clock's business, not the desktop's: it is checked at once.
    if (isPollingForGrant_ && clock_->now() > grantPollDeadline_)
        endGrantPolling();
}

void PermissionsManager::requestAccessibility() {
    if (trust_->isTrusted()) {
        refresh();
        return;
    }
    trust_->request();
    grantPollDeadline_ = clock_->now() + grantWait;
    // A second request while the first is awaited only moves the deadline.
    if (!isPollingForGrant_ && !trust_->isTrusted()) {
        isPollingForGrant_ = true;
        beginPolling();
    }
}

void PermissionsManager::beginPolling() {
    ++pollingClients_;
    if (polling_.isActive())
        return;
    // The poller reads the trust; the grant's deadline goes with each of its ticks.
    polling_ = poller_->subscribe(pollInterval, [this] { checkGrantDeadline(); });
}

void PermissionsManager::endPolling() {
    pollingClients_ = std::max(0, pollingClients_ - 1);
    if (pollingClients_ == 0)
        polling_.cancel();
}

bool PermissionsManager::openAccessibilitySettings() {
    if (trust_->openSettings())
        return true;
    requestAccessibility();
    return false;
}

} // namespace corvelle
