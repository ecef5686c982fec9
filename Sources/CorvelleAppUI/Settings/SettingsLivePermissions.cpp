/*
 * Gathers the permission and account inputs of the status rule for one host widget and folds their
 * change notices into a single deferred repaint and signal. Values are read from the stores on
 * each call, unless the host's environment holds an override, which then wins. The store signals
 * and the host's environment events all end in scheduleChange(), which keeps at most one queued
 * pass waiting.
 */
#include "CorvelleAppUI/Settings/SettingsLivePermissions.h"

#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleUIKit/Environment.h"

namespace corvelle {

SettingsLivePermissions::SettingsLivePermissions(QWidget* host) : QObject(host), host_(host) {
    connect(&PermissionsManager::shared(), &PermissionsManager::isAccessibilityGrantedChanged, this,
            &SettingsLivePermissions::scheduleChange);
    connect(&AccountModel::shared(), &AccountModel::stateChanged, this,
            &SettingsLivePermissions::scheduleChange);
    connect(&AppSettings::shared(), &AppSettings::isEnabledChanged, this,
            &SettingsLivePermissions::scheduleChange);
    // Environment changes reach the host as events, not as signals, so they have to be caught by a
    // filter.
    host->installEventFilter(this);
}

SettingsPermissionsState SettingsLivePermissions::state() const {
    if (host_)
        if (auto override = EnvironmentValues::at(host_, settingsPermissionsOverride))
            return *override;
    return {PermissionsManager::shared().isAccessibilityGranted(),
            settingsAccountNeed(AccountModel::shared().state())};
}

bool SettingsLivePermissions::hasOverride() const {
    return host_ && EnvironmentValues::at(host_, settingsPermissionsOverride).has_value();
}

SettingsAppStatus SettingsLivePermissions::status() const {
    return status(AppSettings::shared().isEnabled());
}

bool SettingsLivePermissions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && EnvironmentScope::isChange(event))
        scheduleChange();
    return QObject::eventFilter(watched, event);
}

void SettingsLivePermissions::scheduleChange() {
    if (pending_)
        return;
    pending_ = true;
    // After the store has stored the value it is announcing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a change made inside a slot of changed() queues
            // another pass instead of being dropped.
            pending_ = false;
            if (host_)
                host_->update();
            emit changed();
        },
        Qt::QueuedConnection);
}

} // namespace corvelle
