#pragma once

#include "CorvelleAppUI/Settings/SettingsAppStatus.h"

#include <QObject>

class QWidget;

namespace corvelle {

class SettingsLivePermissions;
class TrayIcon;

// The tray icon's label: the picture of the application status (MenuBarIcon) and its
// accessibility label as the tooltip ("Corvelle: Paused"), kept in step with the permission
// manager, the account and the enabled setting. Main thread only.
class MenuBarLabel : public QObject {
    Q_OBJECT
public:
    // `environment`: the widget whose environment the status rule reads (an override there wins).
    MenuBarLabel(TrayIcon& tray, QWidget* environment);

    SettingsAppStatus status() const;
    // Whether the desktop has not yet said whether Corvelle may use accessibility, which the
    // status would otherwise show as missing: the icon shows the plain mark meanwhile.
    bool awaitsTrust() const;

private:
    void apply();

    TrayIcon& tray_;
    SettingsLivePermissions* permissions_;
};

} // namespace corvelle
