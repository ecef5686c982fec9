#include "CorvelleAppUI/Tray/MenuBarLabel.h"

#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Settings/SettingsLivePermissions.h"
#include "CorvelleAppUI/Tray/MenuBarIcon.h"
#include "CorvellePlatform/TrayIcon.h"
#include "CorvelleShared/Settings/AppInfo.h"

namespace corvelle {

MenuBarLabel::MenuBarLabel(TrayIcon& tray, QWidget* environment)
    : QObject(environment), tray_(tray), permissions_(new SettingsLivePermissions(environment)) {
    connect(permissions_, &SettingsLivePermissions::changed, this, &MenuBarLabel::apply);
    // A first answer of "not trusted" changes no value, yet ends the wait.
    connect(&PermissionsManager::shared(), &PermissionsManager::firstAnswerArrived, this,
            &MenuBarLabel::apply);
    apply();
}

SettingsAppStatus MenuBarLabel::status() const {
    return permissions_->status();
}

bool MenuBarLabel::awaitsTrust() const {
    return !permissions_->hasOverride() && !PermissionsManager::shared().hasAnswered() &&
           status().kind() == SettingsAppStatus::Kind::needsAccessibility;
}

void MenuBarLabel::apply() {
    // Until the desktop's first answer, accessibility is unknown rather than missing: the plain
    // mark, named only after the application.
    if (awaitsTrust()) {
        tray_.setIcon(MenuBarIcon::image(SettingsAppStatus::on()));
        tray_.setToolTip(AppInfo::name);
        return;
    }
    const SettingsAppStatus current = status();
    // The cached icon of the status: the host is told only when the picture really changes.
    tray_.setIcon(MenuBarIcon::image(current));
    tray_.setToolTip(MenuBarIcon::accessibilityLabel(current));
}

} // namespace corvelle
