#include "CorvelleAppUI/MenuBar/MenuBarLabel.h"

#include "CorvelleAppUI/MenuBar/MenuBarIcon.h"
#include "CorvelleAppUI/MenuBar/SettingsLivePermissions.h"
#include "CorvellePlatform/TrayIcon.h"

namespace corvelle {

MenuBarLabel::MenuBarLabel(TrayIcon& tray, QWidget* environment)
    : QObject(environment), tray_(tray), permissions_(new SettingsLivePermissions(environment)) {
    connect(permissions_, &SettingsLivePermissions::changed, this, &MenuBarLabel::apply);
    apply();
}

SettingsAppStatus MenuBarLabel::status() const {
    return permissions_->status();
}

void MenuBarLabel::apply() {
    const SettingsAppStatus current = status();
    // The cached icon of the status: the host is told only when the picture really changes.
    tray_.setIcon(MenuBarIcon::image(current));
    tray_.setToolTip(MenuBarIcon::accessibilityLabel(current));
}

} // namespace corvelle
