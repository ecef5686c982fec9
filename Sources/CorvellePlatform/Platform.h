#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvellePlatform/AccessibilityTrust.h"
#include "CorvellePlatform/Calendar.h"
#include "CorvellePlatform/Clipboard.h"
#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/DesktopOpener.h"
#include "CorvellePlatform/DesktopWindows.h"
#include "CorvellePlatform/GlobalHotKeys.h"
#include "CorvellePlatform/InstalledApplications.h"
#include "CorvellePlatform/Keyboard.h"
#include "CorvellePlatform/LoginItems.h"
#include "CorvellePlatform/SchemeHandlerRegistry.h"
#include "CorvellePlatform/ScreenGeometry.h"
#include "CorvellePlatform/SecretStore.h"
#include "CorvellePlatform/SingleInstance.h"
#include "CorvellePlatform/SystemAppearance.h"
#include "CorvellePlatform/TrayIcon.h"
#include "CorvellePlatform/UserDefaults.h"
#include "CorvellePlatform/UserNotifications.h"
#include "CorvellePlatform/WebAuthentication.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace corvelle {

// The operating-system services the application runs on, created in one place: the application
// installs the system's services once at start-up; tests install scripted ones
// (Scripted/ScriptedPlatform.h). Everything above the platform layer reaches a service through
// current(), never by creating one itself.
struct Platform {
    // The application's own defaults domain.
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<SecretStore> secrets;
    // One clock that stops while the computer sleeps, one that keeps counting through a suspend.
    std::shared_ptr<Clock> monotonic;
    std::shared_ptr<Clock> boottime;
    // The wall clock's date, in UTC: what dates shown to the user are measured against.
    std::function<QDateTime()> currentDate;
    Calendar calendar;
    // The displays, and the one conversion between screen space and Qt's coordinates.
    std::shared_ptr<ScreenGeometry> screens;
    // Dark mode and reduce motion.
    std::shared_ptr<SystemAppearance> appearance;
    // Which top-level window is active; none where nothing says (the snapshot run).
    std::shared_ptr<DesktopWindows> windows;
    // Sign-in in the user's browser; its callbacks arrive through singleInstance's hand-overs.
    std::shared_ptr<WebAuthentication> webAuthentication;
    std::shared_ptr<SingleInstance> singleInstance;
    std::shared_ptr<SchemeHandlerRegistry> schemeHandlers;
    // Other applications' elements and the frontmost application.
    std::shared_ptr<Accessibility> accessibility;
    // Whether this process may use them, read without waiting.
    std::shared_ptr<AccessibilityTrust> trust;
    // Synthesised key strokes into other applications and the held modifier keys.
    std::shared_ptr<Keyboard> keyboard;
    // The desktop clipboard (main thread only).
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<GlobalHotKeys> hotKeys;
    // The application's icon in the desktop's tray; nothing shows until it is shown.
    std::shared_ptr<TrayIcon> tray;
    // Corvelle started at login.
    std::shared_ptr<LoginItems> loginItems;
    // Notices shown by the desktop.
    std::shared_ptr<UserNotifications> notifications;
    // Installed and running applications with their names and icons.
    std::shared_ptr<InstalledApplications> applications;
    // Addresses to the user's applications, files to the file manager.
    std::shared_ptr<DesktopOpener> opener;

    // The services of the running Linux desktop. Call on the main thread after the Qt
    // application exists (the clocks live on its event loop).
    static Platform system();

    // Makes `platform` the process's services. The services stay alive as long as they are
    // installed; stores made from earlier ones keep those.
    static void install(Platform platform);
    // The installed services; the system's, installed on first use, when nothing was installed.
    static const Platform& current();
    // Back to nothing installed; for tests that installed their own services.
    static void reset();
};

} // namespace corvelle
