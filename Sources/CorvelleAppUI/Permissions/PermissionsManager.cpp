#include "CorvelleAppUI/Permissions/PermissionsManager.h"

#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/SharedInstance.h"

#include <QDesktopServices>
#include <chrono>

namespace corvelle {

using namespace std::chrono_literals;

namespace {
constexpr auto pollInterval = 1s;
constexpr auto grantWait = 180s;
} // namespace

PermissionsManager& PermissionsManager::shared() {
    return SharedInstance<PermissionsManager>::get([] { return std::make_unique<PermissionsManager>(); });
}

void PermissionsManager::setSharedForTesting(std::unique_ptr<PermissionsManager> instance) {
    SharedInstance<PermissionsManager>::replace(std::move(instance));
}

PermissionsManager::PermissionsManager(QObject* parent)
    : QObject(parent), clock_(Platform::current().monotonic) {
    isAccessibilityGranted_ = Platform::current().accessibility->isProcessTrusted();
}

PermissionsManager::~PermissionsManager() {
    pollTimer_.cancel();
}

bool PermissionsManager::isReady() const {
    return isAccessibilityGranted_ && AccountModel::shared().state().isSignedIn();
}

void PermissionsManager::publish(bool granted) {
    if (granted == isAccessibilityGranted_)
        return;
    isAccessibilityGranted_ = granted;
    emit isAccessibilityGrantedChanged(granted);
}

void PermissionsManager::refresh() {
    const bool trusted = Platform::current().accessibility->isProcessTrusted();
    publish(trusted);
    if (!isPollingForGrant_)
        return;
    if (trusted || clock_->now() > grantPollDeadline_) {
        isPollingForGrant_ = false;
        endPolling();
    }
}

void PermissionsManager::requestAccessibility() {
    if (Platform::current().accessibility->isProcessTrusted()) {
        refresh();
        return;
    }
    Platform::current().accessibility->requestTrust();
    grantPollDeadline_ = clock_->now() + grantWait;
    if (!isPollingForGrant_) {
        isPollingForGrant_ = true;
        beginPolling();
    }
}

void PermissionsManager::beginPolling() {
    ++pollingClients_;
    if (pollTimer_.isActive())
        return;
    schedulePoll();
}

void PermissionsManager::schedulePoll() {
    pollTimer_ = clock_->after(pollInterval, [this] {
        schedulePoll();
        refresh();
    });
}

void PermissionsManager::endPolling() {
    pollingClients_ = std::max(0, pollingClients_ - 1);
    if (pollingClients_ == 0)
        pollTimer_.cancel();
}

void PermissionsManager::openAccessibilitySettings() {
    QDesktopServices::openUrl(AppInfo::accessibilitySettingsURL());
}

} // namespace corvelle
